#pragma once
// Per-user folders of the platform.

#include <filesystem>

// Where the program keeps per-user data: $XDG_DATA_HOME (or ~/.local/share) on Linux, the local
// application data folder on Windows. Empty when the system cannot tell.
std::filesystem::path LocalAppDataFolder();
