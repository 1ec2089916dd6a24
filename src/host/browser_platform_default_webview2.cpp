// The browser platform of the Windows program: the WebView2 loader beside the executable.

#include "host/browser_engine_webview2.h"

namespace WebView {

BrowserPlatform& DefaultBrowserPlatform() {
    static const auto platform = CreateWebView2Platform(SystemWebView2Loader());
    return *platform;
}

}  // namespace WebView
