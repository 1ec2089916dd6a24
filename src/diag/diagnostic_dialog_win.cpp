// The diagnostic dialog on Windows: the code goes on the clipboard as Unicode text, the dialog
// page is written as an HTML application in the temporary folder and started with the system's
// mshta in a detached process (so it stays after the player ends); when that cannot start, a
// plain box shows the code instead. The player then ends with exit code 0.

#include <windows.h>

#include <string>

#include "diag/diagnostic_dialog.h"
#include "diag/diagnostic_dialog_win.h"
#include "platform/message_box.h"

bool PutTextOnClipboard(std::u16string_view text) {
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        opened = OpenClipboard(nullptr) != FALSE;
        if (!opened) Sleep(20);
    }
    if (!opened) return false;
    bool stored = false;
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (auto* target = static_cast<wchar_t*>(GlobalLock(block))) {
            for (std::size_t i = 0; i < text.size(); ++i) target[i] = text[i];
            target[text.size()] = L'\0';
            GlobalUnlock(block);
            // On success the clipboard owns the block.
            stored = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        if (!stored) GlobalFree(block);
    }
    CloseClipboard();
    return stored;
}

std::wstring WriteDialogApplication(std::u16string_view page) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    const std::wstring path = std::wstring(folder) + L"TavlinPlayer.Diagnostic." +
                              std::to_wstring(GetCurrentProcessId()) + L".hta";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    // UTF-16 with its byte-order mark, which the HTML engine reads without a charset tag.
    std::u16string content = u"\xFEFF";
    content += page;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(content.size() * sizeof(char16_t));
    const bool ok = WriteFile(file, content.data(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(path.c_str());
        return {};
    }
    return path;
}

bool StartDetachedProcess(const std::wstring& commandLine) {
    std::wstring line = commandLine;  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool ShowDiagnosticWindow(std::u16string_view page, const std::wstring& program) {
    const std::wstring file = WriteDialogApplication(page);
    if (file.empty()) return false;
    return StartDetachedProcess(L"\"" + program + L"\" \"" + file + L"\"");
}

std::wstring SystemDialogProgram() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"mshta.exe";
    return std::wstring(folder) + L"\\mshta.exe";
}

void ShowDiagnosticDialog(std::u16string_view title, std::u16string_view message,
                          std::u16string_view messageArabic, std::string_view code) {
    RunShutdownHookOnce();
    const std::u16string codeText(code.begin(), code.end());  // ASCII
    PutTextOnClipboard(codeText);
    const std::u16string page = BuildDiagnosticPage(title, message, messageArabic, code);
    if (!ShowDiagnosticWindow(page, SystemDialogProgram())) {
        ShowMessageBox({DiagnosticFallbackText(message, messageArabic, code), std::u16string(title),
                        MessageIcon::kError});
    }
    ExitProcess(0);
}
