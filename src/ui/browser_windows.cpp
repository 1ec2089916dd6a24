#include "ui/browser_windows.h"

#include <system_error>

#include "host/engine_name.h"
#include "platform/message_box.h"
#include "platform/splash.h"
#include "platform/ui_thread.h"
#include "platform/user_folders.h"
#include "util/text.h"

std::unique_ptr<WebView::WebViewHost> g_initHost;
std::unique_ptr<WebView::WebViewHost> g_playerHost;
AppWindow* g_mainWindow = nullptr;

namespace {

// The host whose Initialize is on the stack, and whether a release waits for it to return.
WebView::WebViewHost* g_initializingHost = nullptr;
bool g_releaseAfterInitialize = false;

void ReleaseHost(std::unique_ptr<WebView::WebViewHost>& global) {
    if (!global) return;
    if (global.get() == g_initializingHost) {
        g_releaseAfterInitialize = true;
        return;
    }
    std::unique_ptr<WebView::WebViewHost> host = std::move(global);
    host->Shutdown(5000);
}

}  // namespace

void ReleaseBrowserHosts() {
    ReleaseHost(g_playerHost);
    ReleaseHost(g_initHost);
}

bool InitializeWindowHost(std::unique_ptr<WebView::WebViewHost>& host, AppWindow& window,
                          const std::u16string& userDataRoot) {
    g_initializingHost = host.get();
    g_releaseAfterInitialize = false;
    const bool ok = host->Initialize(WebView::ParentWindow{window.NativeParent()}, userDataRoot, 1);
    g_initializingHost = nullptr;
    if (g_releaseAfterInitialize) {
        g_releaseAfterInitialize = false;
        ReleaseBrowserHosts();
        return false;
    }
    if (ok) {
        const WindowGeometry client = window.ClientSize();
        host->Resize(client.width, client.height);
    }
    return ok;
}

void ReleaseHostsFromAnyThread() {
    if (IsUiThread()) {
        ReleaseBrowserHosts();
        return;
    }
    if (g_mainWindow) RunOnUiThreadAndWait(&ReleaseBrowserHosts, 7000);
}

std::u16string PrepareUserDataRoot(const std::u16string& productName) {
    const std::filesystem::path productFolder =
        LocalAppDataFolder() / std::filesystem::path(productName);
    std::error_code error;
    std::filesystem::create_directory(productFolder, error);  // the host creates the rest
    return (productFolder / "WebView2Data").u16string();
}

void ShowBrowserInitFailure(const std::u16string& statusText) {
    CloseSplash();
    const std::u16string engine(BrowserEngineName());
    ShowMessageBox({u"Failed to initialize " + engine + u".\n\n" + statusText, engine + u" Error",
                    MessageIcon::kError});
}

AppWindowEvents BrowserWindowEvents(std::unique_ptr<WebView::WebViewHost>* host) {
    AppWindowEvents events;
    events.onResized = [host](int width, int height) {
        if (!*host) return;
        (*host)->Resize(width, height);
        (*host)->RefreshLayout();
    };
    events.onMinimized = [host] {
        if (*host) (*host)->SetVisible(false);
    };
    events.onMoved = [host] {
        if (*host) (*host)->NotifyParentWindowMoved();
    };
    events.onActivated = [host] {
        if (*host) (*host)->RefreshLayout();
    };
    events.onSuspend = [host] {
        if (*host) (*host)->SetVisible(false);
    };
    events.onResume = [host] {
        if (*host) (*host)->RefreshLayout();
    };
    return events;
}
