#pragma once
// The browser engine on Windows: the WebView2 control through its COM interfaces. The loader's
// two entry points are passed in, so that the same adapter runs against the real loader DLL in
// the program and against fake COM objects in tests.

#include <windows.h>

#include <memory>

#include "WebView2.h"
#include "host/browser_engine.h"
#include "host/com_ptr_win.h"

namespace WebView {

struct WebView2Loader {
    using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
        PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* version);

    CreateEnvironmentFunction createEnvironment = nullptr;
    VersionFunction availableBrowserVersion = nullptr;
};

// The loader DLL beside the executable (or on the search path), loaded once and kept for the
// process's life; both functions are null when it cannot be loaded.
const WebView2Loader& SystemWebView2Loader();

// A platform that creates environments through the loader and runs the thread's message loop.
std::unique_ptr<BrowserPlatform> CreateWebView2Platform(const WebView2Loader& loader);

// The environment as the engine port sees it; the controllers and web views it creates keep it
// for the responses, requests and print settings they need.
std::shared_ptr<BrowserEnvironment> WrapWebView2Environment(ICoreWebView2Environment* environment);

// The target compatible browser version the environment options report (the SDK's own).
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"131.0.2903.40";

}  // namespace WebView
