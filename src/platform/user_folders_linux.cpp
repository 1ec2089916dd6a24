/*
 * Uses XDG_DATA_HOME only when it is absolute, otherwise HOME plus .local/share, and returns empty
 * when HOME is unset or empty.
 */
#include <cstdlib>

#include "platform/user_folders.h"

std::filesystem::path LocalAppDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return data;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share";
    return {};
}
