/*
 * Starts the updater on Windows. The script is built, encoded and written to the user's temporary
 * folder, then PowerShell is started on it hidden and detached, and this process goes on without
 * waiting for it. StartUpdater returns false if any step fails before the process starts.
 * WriteWholeFile deletes any file it could not write completely.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "update/updater_launch.h"
#include "update/updater_script.h"

namespace {

std::wstring Wide(std::u16string_view text) {
    // Copies each UTF-16 unit into one wchar_t, which holds 16 bits on Windows, so no text
    // conversion takes place.
    return std::wstring(text.begin(), text.end());
}

// Writes all bytes or reports failure: a half-written script must never be run.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    // Share mode 0 keeps others from opening the file while it is written, and CREATE_ALWAYS
    // truncates a script left by an earlier run.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        DWORD chunk = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
        // A call that succeeds but writes nothing ends the loop as a failure instead of spinning.
        // Each piece is at most 1 MiB, so its size always fits a DWORD.
        ok = WriteFile(file, bytes.data() + written, wanted, &chunk, nullptr) && chunk > 0;
        written += chunk;
    }
    // The handle is closed even after a failed write, because CloseHandle is evaluated before ok.
    ok = CloseHandle(file) && ok;
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

}  // namespace

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

bool StartUpdater(const UpdaterJob& job) {
    wchar_t tempFolder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, tempFolder);
    // Zero is an error. A value above MAX_PATH is the size the path would need, so the folder is
    // refused rather than cut short. The returned folder ends with a backslash, so the file name
    // is appended directly.
    if (length == 0 || length > MAX_PATH) return false;
    const std::wstring scriptPath =
        std::wstring(tempFolder, length) + Wide(UpdaterScriptFileName(job.processId));
    if (!WriteWholeFile(scriptPath, EncodeUpdaterScriptFile(BuildUpdaterScript(job)))) return false;

    std::wstring commandLine =
        Wide(UpdaterCommandLine(std::u16string(scriptPath.begin(), scriptPath.end())));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, hence the writable buffer from data(); no
    // handles are inherited.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return false;
    // Both handles are released at once, and the updater is not tracked afterwards.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void OpenAddressInBrowser(std::u16string_view address) {
    const std::wstring target = Wide(address);
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
