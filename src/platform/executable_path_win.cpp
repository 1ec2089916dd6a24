/*
 * Asks Windows for the executable's module path; a failed or truncated answer yields an empty
 * path.
 */
#include "platform/executable_path.h"

#include <windows.h>

std::filesystem::path ExecutablePath() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return {};
    return std::filesystem::path(std::wstring(buffer, length));
}
