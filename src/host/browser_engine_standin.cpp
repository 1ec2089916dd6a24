// Stand-in for the Windows browser engine, built when the WebView2 SDK is not restored: the
// engine's runtime is reported missing (so start-up stops at the runtime check with the box that
// says so), every engine call fails, and the platform calls around the engine are real.

#include <windows.h>
// The port has a member of this name; the system header's macro would rename it here only.
#undef SetEnvironmentVariable

#include "host/browser_engine.h"
#include "host/runtime_check.h"
#include "platform/executable_path.h"
#include "platform/ui_loop.h"

// Reports the runtime as unavailable on every call: no version is looked up, and only the
// component, problem and install-hint fields are filled, so start-up's runtime check stops with
// the box built from them.
BrowserRuntimeStatus QueryBrowserRuntime() {
    BrowserRuntimeStatus status;
    status.component = "Microsoft Edge WebView2 Runtime";
    status.problem = "The Microsoft Edge WebView2 Runtime is not available to this build.";
    status.installHint =
        "Please install the Evergreen WebView2 Runtime from Microsoft: "
        "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
    return status;
}

namespace WebView {
namespace {

// Widens each UTF-16 unit into one wchar_t; both are 16 bits on Windows, so surrogate pairs pass
// through unchanged.
std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// The file, folder, window and loop calls go straight to Win32 and the shared UI loop; only the
// engine queries fail.
class StandInPlatform final : public BrowserPlatform {
public:
    // nullopt means the query failed, for any folder, including the empty one that stands for the
    // installed runtime.
    std::optional<std::u16string> AvailableBrowserVersion(const std::u16string&) override {
        return std::nullopt;
    }
    // Fails at once with a file-not-found code, so the completion is dropped and never runs, as
    // the port allows for a failing result.
    HResult CreateEnvironment(const EnvironmentOptions&, EnvironmentCompleted) override {
        return HResultFromSystemError(ERROR_FILE_NOT_FOUND);
    }

    std::u16string ExecutableFolder() override {
        const std::wstring folder = ::ExecutableFolder().wstring();
        return std::u16string(folder.begin(), folder.end());
    }
    bool IsDirectory(const std::u16string& path) override {
        const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool IsFile(const std::u16string& path) override {
        const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // An existing path counts as success only when it is a directory; a file of that name gives
    // the already-exists error code.
    HResult CreateFolder(const std::u16string& path) override {
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return kOk;
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS && IsDirectory(path) ? kOk
                                                                  : HResultFromSystemError(error);
    }
    // GetTempFileNameW with unique 0 creates the file to find a free name, and that creation is
    // what proves the folder writable. The file is deleted at once and a failed delete is ignored.
    HResult WriteTestFile(const std::u16string& folder) override {
        wchar_t name[MAX_PATH];
        if (!GetTempFileNameW(Wide(folder).c_str(), L"wv", 0, name)) {
            return HResultFromSystemError(GetLastError());
        }
        DeleteFileW(name);
        return kOk;
    }
    bool SetEnvironmentVariable(const std::u16string& name, const std::u16string& value) override {
        return SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str()) != FALSE;
    }
    std::uint32_t CurrentProcessId() override { return GetCurrentProcessId(); }
    std::uint64_t TickCount64() override { return GetTickCount64(); }
    void SleepMs(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
    int ControllerCreationPauseMs() override { return 100; }

    bool IsWindow(ParentWindow parent) override {
        return parent.handle && ::IsWindow(static_cast<HWND>(parent.handle));
    }
    bool IsMinimized(ParentWindow parent) override {
        return IsWindow(parent) && IsIconic(static_cast<HWND>(parent.handle));
    }
    // A null, missing or destroyed window gives the all-zero rectangle, which Bounds::IsEmpty
    // reports as empty.
    Bounds ClientRect(ParentWindow parent) override {
        RECT rect{};
        if (IsWindow(parent)) GetClientRect(static_cast<HWND>(parent.handle), &rect);
        return {rect.left, rect.top, rect.right, rect.bottom};
    }

    // Only a quit is passed on, with its exit code; every other outcome counts as dispatched, so
    // kError never comes from here.
    PumpResult PumpOnce() override {
        const UiPumpResult result = PumpUiOnce();
        if (result.outcome == UiPumpOutcome::kQuit) return {PumpOutcome::kQuit, result.exitCode};
        return {};
    }
    void PostQuit(int exitCode) override { PostUiQuit(exitCode); }
    // WM_NULL has no effect on arrival; posting it only makes a blocked PumpOnce return.
    void WakeLoop(ParentWindow parent) override {
        if (IsWindow(parent)) PostMessageW(static_cast<HWND>(parent.handle), WM_NULL, 0, 0);
    }

    void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                            int timeoutMs) override {
        // No engine process ever runs here; only the caller's condition is waited for.
        (void)processId;
        // With timeoutMs 0 the deadline is now, so the loop never runs; with 5000 it runs until
        // exited() is true or five seconds pass. A null exited ends the wait at once.
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
        while (exited && !exited() && GetTickCount64() < deadline) {
            MSG message{};
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // The quit is posted again so that the outer loop still sees it and ends with
                    // the same exit code.
                    PostQuitMessage(static_cast<int>(message.wParam));
                    return;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            } else {
                // With nothing queued, waits up to 10 ms or until input arrives, so exited() and
                // the deadline are checked again at least every 10 ms without spinning.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
        }
    }
};

}  // namespace

// One function-local static instance, built on the first call and shared by every caller.
BrowserPlatform& DefaultBrowserPlatform() {
    static StandInPlatform platform;
    return platform;
}

}  // namespace WebView
