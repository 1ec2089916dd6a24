/*
 * Reads the /proc/self/exe link; an unreadable link yields an empty path.
 */
#include "platform/executable_path.h"

#include <system_error>

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}
