// Everything around the WebView2 control: the loader's entry points, the environment options,
// the user-data folder checks and the thread's message loop.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "host/browser_engine_webview2.h"
#include "host/com_handler_win.h"

namespace WebView {

namespace {

// Reinterprets the UTF-16 text as the Windows wide type, which is also 16 bits per unit on this
// platform. The pointer stays valid only while the string is alive and unchanged.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A null pointer becomes an empty string, so callers need no separate check.
std::u16string FromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A copy of a string for a COM caller, which frees it with CoTaskMemFree.
HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // The terminator is counted too, so "abc" needs (3 + 1) * 2 = 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    // Copies the terminating zero along with the text, so the caller gets a complete C string.
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

// The environment options: the SDK's defaults (no language, single sign-on off, the SDK's
// target version) with the additional browser arguments and exclusive user-data access.
class EnvironmentOptionsObject final : public ICoreWebView2EnvironmentOptions,
                                       public ICoreWebView2EnvironmentOptions2 {
public:
    // The reference count starts at 1. That first reference belongs to the creator, and
    // CreateEnvironment adopts it with Attach instead of adding another.
    EnvironmentOptionsObject(std::wstring arguments, bool exclusiveAccess)
        : arguments_(std::move(arguments)), exclusiveAccess_(exclusiveAccess) {}

    // IUnknown is answered with the first base, so every request for IUnknown yields the same
    // pointer. Each successful lookup adds a reference that the caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions2)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The object deletes itself when the last reference goes. Because the destructor is private,
    // Release is the only way to destroy it.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // The caller gets its own copy, which it frees with CoTaskMemFree.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return CopyOut(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null value is stored as an empty string, so later getters never have to handle null.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return CopyOut(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return CopyOut(targetVersion_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        targetVersion_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = singleSignOn_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        singleSignOn_ = allow;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = exclusiveAccess_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
        exclusiveAccess_ = value;
        return S_OK;
    }

private:
    ~EnvironmentOptionsObject() = default;

    std::wstring arguments_;
    std::wstring language_;
    // Unless a caller puts another value, this reports the SDK's version declared in the header.
    std::wstring targetVersion_ = kTargetCompatibleBrowserVersion;
    BOOL singleSignOn_ = FALSE;
    // This default is always overwritten by the constructor's argument.
    BOOL exclusiveAccess_ = TRUE;
    std::atomic<ULONG> references_{1};
};

// Converts the thread's last error into an HResult. If the converted value does not count as a
// failure (for example when no error was recorded), it falls back to kFail, so a failing path
// never reports success.
HResult LastError() {
    const HResult result = HResultFromSystemError(GetLastError());
    return Failed(result) ? result : kFail;
}

class WebView2Platform final : public BrowserPlatform {
public:
    explicit WebView2Platform(const WebView2Loader& loader) : loader_(loader) {}

    std::optional<std::u16string> AvailableBrowserVersion(
        const std::u16string& browserFolder) override {
        // Without the loader's entry point, no version can be asked for, so it reports no version
        // at all.
        if (!loader_.availableBrowserVersion) return std::nullopt;
        LPWSTR version = nullptr;
        const HRESULT result = loader_.availableBrowserVersion(
            browserFolder.empty() ? nullptr : Wide(browserFolder), &version);
        std::u16string text = FromWide(version);
        // The string is freed whenever the loader filled it in, even when the call failed, so a
        // failed call cannot leak it.
        if (version) CoTaskMemFree(version);
        if (FAILED(result)) return std::nullopt;
        return text;
    }

    HResult CreateEnvironment(const EnvironmentOptions& options,
                              EnvironmentCompleted completed) override {
        // Without the loader's entry point, this reports a missing module, as if the DLL had not
        // been found.
        if (!loader_.createEnvironment) return HResultFromSystemError(ERROR_MOD_NOT_FOUND);
        // The control lives in a single-threaded apartment on the UI thread. Joining it here
        // keeps the adapter usable whether or not the program already did (then this only adds
        // a reference that lasts for the thread's life).
        static thread_local const HRESULT apartment =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        (void)apartment;
        // Attach takes over the initial reference. The options object is therefore freed once this
        // pointer and any references the loader took are released.
        const auto optionsObject = ComPtr<ICoreWebView2EnvironmentOptions>::Attach(
            new EnvironmentOptionsObject(std::wstring(Wide(options.additionalBrowserArguments)),
                                         options.exclusiveUserDataFolderAccess));
        // The loader calls this handler later with the creation result. The result is passed
        // through unchanged together with the wrapped environment, and returning S_OK acknowledges
        // the callback itself.
        const auto handler =
            CallbackHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                            ICoreWebView2Environment*>::
                Make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     [completed = std::move(completed)](HRESULT result,
                                                        ICoreWebView2Environment* created) {
                         if (completed) completed(result, WrapWebView2Environment(created));
                         return S_OK;
                     });
        // The returned code only tells whether creation was started; the outcome arrives through
        // the handler. The user-data folder is passed even when it is empty.
        return loader_.createEnvironment(
            options.browserFolder.empty() ? nullptr : Wide(options.browserFolder),
            Wide(options.userDataFolder), optionsObject.Get(), handler.Get());
    }

    std::u16string ExecutableFolder() override {
        wchar_t buffer[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        // A length of MAX_PATH means the path was truncated, and zero means the call failed.
        // Either way the result is empty.
        if (length == 0 || length >= MAX_PATH) return {};
        std::u16string path(reinterpret_cast<const char16_t*>(buffer), length);
        // Either separator is accepted, so "C:\Apps\prog.exe" yields "C:\Apps". A path without a
        // separator gives an empty result.
        const auto cut = path.find_last_of(u"\\/");
        return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
    }

    bool IsDirectory(const std::u16string& path) override {
        const DWORD attributes = GetFileAttributesW(Wide(path));
        // A path that does not exist yields false here and in IsFile.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool IsFile(const std::u16string& path) override {
        const DWORD attributes = GetFileAttributesW(Wide(path));
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    HResult CreateFolder(const std::u16string& path) override {
        // ERROR_ALREADY_EXISTS is returned for any existing entry at that path, and this counts it
        // as success.
        if (CreateDirectoryW(Wide(path), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            return kOk;
        return LastError();
    }

    // The folder counts as writable if a new file can be created in it. Nothing is written into
    // the file.
    HResult WriteTestFile(const std::u16string& folder) override {
        const std::u16string file = folder + u"\\.tavlin_write_test";
        // The system deletes the file when the handle closes.
        const HANDLE handle = CreateFileW(
            Wide(file), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return LastError();
        CloseHandle(handle);
        return kOk;
    }

    bool SetEnvironmentVariable(const std::u16string& name, const std::u16string& value) override {
        // Reports false when the system rejects the name or value.
        return SetEnvironmentVariableW(Wide(name), Wide(value)) != 0;
    }
    std::uint32_t CurrentProcessId() override { return GetCurrentProcessId(); }
    std::uint64_t TickCount64() override { return GetTickCount64(); }
    void SleepMs(int milliseconds) override {
        // Negative durations are clamped to zero, so they never wrap around to a very long sleep.
        Sleep(static_cast<DWORD>(std::max(0, milliseconds)));
    }
    // WebView2 wants a short pause between its environment and the controller.
    int ControllerCreationPauseMs() override { return 100; }

    bool IsWindow(ParentWindow parent) override {
        // A null handle gives false without calling the system.
        return parent.handle && ::IsWindow(static_cast<HWND>(parent.handle));
    }
    bool IsMinimized(ParentWindow parent) override {
        return parent.handle && IsIconic(static_cast<HWND>(parent.handle));
    }
    Bounds ClientRect(ParentWindow parent) override {
        RECT rect{};
        // On a null handle or a failed call, the default Bounds is returned.
        if (!parent.handle || !GetClientRect(static_cast<HWND>(parent.handle), &rect)) return {};
        return {rect.left, rect.top, rect.right, rect.bottom};
    }

    // Blocks until one message arrives. Only -1 means error and 0 means WM_QUIT, whose wParam
    // carries the exit code. Any other message is dispatched, and the default result is returned.
    PumpResult PumpOnce() override {
        MSG message{};
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) return {PumpOutcome::kError, 0, LastError()};
        if (got == 0) return {PumpOutcome::kQuit, static_cast<int>(message.wParam), kOk};
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return {};
    }
    void PostQuit(int exitCode) override { PostQuitMessage(exitCode); }
    void WakeLoop(ParentWindow parent) override {
        // WM_NULL does nothing itself, but it wakes a blocked GetMessageW so the loop checks its
        // state again.
        PostMessageW(static_cast<HWND>(parent.handle), WM_NULL, 0, 0);
    }

    void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                            int timeoutMs) override {
        // A process id of 0, or a process that cannot be opened, leaves no handle. The wait then
        // relies only on exited and the deadline.
        const HANDLE process =
            processId
                ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)
                : nullptr;
        const ULONGLONG deadline =
            GetTickCount64() + static_cast<ULONGLONG>(std::max(0, timeoutMs));
        // Short slices, so that the exit handler (run by the dispatched calls) is seen soon. A quit
        // seen meanwhile is posted again once the wait is over, for the application's loop.
        std::optional<int> quit;
        while (!(exited && exited())) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            // Waits in slices of at most 50 ms. With 120 ms left, the slices are 50, 50 and 20.
            const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
            if (process) {
                DWORD index = 0;
                HANDLE handles[] = {process};
                // Dispatches COM calls while waiting. S_OK means the handle was signalled, and
                // RPC_S_CALLPENDING means the slice ran out. Any other code falls back to a
                // dispatching sleep so the loop does not spin.
                const HRESULT waited =
                    CoWaitForMultipleHandles(COWAIT_DISPATCH_CALLS, slice, 1, handles, &index);
                if (waited == S_OK) break;  // the process ended
                if (waited != RPC_S_CALLPENDING) SleepDispatching(slice, quit);
            } else {
                SleepDispatching(slice, quit);
            }
        }
        if (process) CloseHandle(process);
        // Puts the quit that the wait consumed back on the queue, with its exit code, after the
        // process handle is closed.
        if (quit) PostQuitMessage(*quit);
    }

private:
    // Waits for up to the slice while dispatching the thread's messages.
    static void SleepDispatching(DWORD slice, std::optional<int>& quit) {
        // Once a quit has been seen, no further messages are dispatched. They stay queued behind
        // the re-posted quit for the application's loop.
        if (quit) {
            Sleep(slice);
            return;
        }
        // Returns early as soon as any input or message is queued, instead of always waiting out
        // the slice.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
        MSG message{};
        // At most 100 messages are handled per slice, so a flooded queue cannot stall the checks
        // of exited and the deadline.
        for (int i = 0; i < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == WM_QUIT) {
                quit = static_cast<int>(message.wParam);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Holds a copy of the entry points, so the platform does not depend on the lifetime of the
    // loader it was given.
    WebView2Loader loader_;
};

}  // namespace

const WebView2Loader& SystemWebView2Loader() {
    // The lambda runs once on first use, and concurrent first calls wait for it. The module is
    // never freed, so the function pointers stay valid for the process's life. Each entry point
    // that cannot be found is left null on its own.
    static const WebView2Loader loader = [] {
        WebView2Loader found;
        const HMODULE module = LoadLibraryW(L"WebView2Loader.dll");
        if (!module) return found;
        found.createEnvironment =
            reinterpret_cast<WebView2Loader::CreateEnvironmentFunction>(reinterpret_cast<void*>(
                GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
        found.availableBrowserVersion =
            reinterpret_cast<WebView2Loader::VersionFunction>(reinterpret_cast<void*>(
                GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
        return found;
    }();
    return loader;
}

std::unique_ptr<BrowserPlatform> CreateWebView2Platform(const WebView2Loader& loader) {
    // The loader is copied into the platform, so a loader built on the stack in a test may go out
    // of scope afterwards.
    return std::make_unique<WebView2Platform>(loader);
}

}  // namespace WebView
