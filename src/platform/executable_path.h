#pragma once
// Where the running executable lives; each platform has its own adapter.

#include <filesystem>

// Full path of the running executable, or an empty path when the system cannot tell.
std::filesystem::path ExecutablePath();

// The executable's folder (empty when unknown).
inline std::filesystem::path ExecutableFolder() {
    return ExecutablePath().parent_path();
}
