/*
 * Asks the shell for the local application data known folder and copies it into a path; the
 * shell's buffer is freed afterwards, whether or not the call succeeded.
 */
#include <shlobj.h>
#include <windows.h>

#include "platform/user_folders.h"

std::filesystem::path LocalAppDataFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder) {
        result = std::filesystem::path(std::wstring(folder));
    }
    CoTaskMemFree(folder);
    return result;
}
