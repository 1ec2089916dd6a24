// The runtime bootstrap's Windows calls.

#include "host/runtime_bootstrap_webview2.h"

#include <windows.h>

#include <shellapi.h>
#include <urlmon.h>

#include "host/browser_engine_webview2.h"

namespace {

// Reinterprets the UTF-16 buffer as wchar_t, which matches only where wchar_t is 16 bits, as on
// Windows. The pointer stays valid only while text is alive and unchanged.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Copies exactly length code units, so the source does not need a terminator.
std::u16string FromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// GetModuleFileNameW returns the full buffer size when the path was cut off, so a length of
// MAX_PATH or more counts as failure. The folder is everything before the last backslash or slash,
// so C:\App\run.exe gives C:\App.
std::optional<std::u16string> ExecutableFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    const std::u16string path = FromWide(buffer, length);
    const auto cut = path.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return std::nullopt;
    return path.substr(0, cut);
}

bool IsFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder asks about the runtime in that folder, and nullopt passes null. The returned text is
// freed whether or not the call failed. A failed result gives nullopt even when a version came
// back.
std::optional<std::u16string> AvailableVersion(const std::optional<std::u16string>& folder) {
    const auto query = WebView::SystemWebView2Loader().availableBrowserVersion;
    if (!query) return std::nullopt;  // no loader: no runtime can be used either
    LPWSTR version = nullptr;
    const HRESULT result = query(folder ? Wide(*folder) : nullptr, &version);
    std::u16string text;
    if (version) {
        text = FromWide(version, wcslen(version));
        CoTaskMemFree(version);
    }
    if (FAILED(result)) return std::nullopt;
    return text;
}

// GetTempPathW returns the size it needs when the buffer is too small, so any length above
// MAX_PATH means nothing was written. The path keeps the trailing separator the call adds.
std::u16string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    return FromWide(buffer, length);
}

bool Download(const std::u16string& address, const std::u16string& file) {
    // The download runs on this thread's apartment; it may already be set up by the program.
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT result = URLDownloadToFileW(nullptr, Wide(address), Wide(file), 0, nullptr);
    // Both S_OK and S_FALSE count as success and need a matching uninitialize. A failure, such as
    // an apartment already set up with another model, leaves the thread's state alone.
    if (SUCCEEDED(initialized)) CoUninitialize();
    return SUCCEEDED(result);
}

void RunAndWait(const std::u16string& file) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = Wide(file);
    info.nShow = SW_SHOWNORMAL;
    // ShellExecuteExW may report success without a process handle. In that case there is nothing
    // to wait on or close.
    if (!ShellExecuteExW(&info) || !info.hProcess) return;
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
}

}  // namespace

RuntimeBootstrapPorts WindowsRuntimeBootstrapPorts() {
    RuntimeBootstrapPorts ports;
    ports.executableFolder = &ExecutableFolder;
    ports.isFile = &IsFile;
    ports.availableVersion = &AvailableVersion;
    ports.temporaryFolder = &TemporaryFolder;
    ports.download = &Download;
    ports.runAndWait = &RunAndWait;
    // The result of DeleteFileW is ignored, so a file that cannot be deleted is left behind
    // without notice.
    ports.deleteFile = [](const std::u16string& file) { DeleteFileW(Wide(file)); };
    return ports;
}
