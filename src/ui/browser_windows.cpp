/*
 * Shares the plumbing of the two browser hosts: releasing them, preparing the user-data folder,
 * reporting a failed start, and routing window events to a host slot. InitializeWindowHost sets
 * initializingHost_ for the length of Initialize. A release that arrives during that call only
 * sets releaseAfterInitialize_, and InitializeWindowHost releases both hosts once Initialize has
 * returned.
 */
#include "ui/browser_windows.h"

#include <system_error>

#include "host/engine_name.h"
#include "util/text.h"

BrowserWindows::BrowserWindows(PlatformServices& platform, WebViewHostFactory makeHost)
    : platform_(platform), makeHost_(std::move(makeHost)) {}

BrowserWindows::~BrowserWindows() {
    ReleaseBrowserHosts();
}

void BrowserWindows::ReleaseHost(std::unique_ptr<WebView::WebViewHost>& slot) {
    if (!slot) return;
    // This host's Initialize is running further up the stack, so destroying it now would free the
    // object that call is still using. The release is put off until Initialize returns.
    if (slot.get() == initializingHost_) {
        releaseAfterInitialize_ = true;
        return;
    }
    // Moving the host out first empties the slot, so a call made while Shutdown runs finds nothing
    // to release.
    std::unique_ptr<WebView::WebViewHost> host = std::move(slot);
    host->Shutdown(5000);
}

void BrowserWindows::ReleaseBrowserHosts() {
    ReleaseHost(playerHost);
    ReleaseHost(initHost);
}

bool BrowserWindows::InitializeWindowHost(std::unique_ptr<WebView::WebViewHost>& host,
                                          AppWindow& window, const std::u16string& userDataRoot) {
    initializingHost_ = host.get();
    // The flag is cleared, so only a release requested during this Initialize call counts.
    releaseAfterInitialize_ = false;
    const bool ok = host->Initialize(WebView::ParentWindow{window.NativeParent()}, userDataRoot, 1);
    initializingHost_ = nullptr;
    if (releaseAfterInitialize_) {
        releaseAfterInitialize_ = false;
        // Both hosts are released, because the flag does not record which slot asked.
        ReleaseBrowserHosts();
        return false;
    }
    if (ok) {
        const WindowGeometry client = window.ClientSize();
        host->Resize(client.width, client.height);
    }
    return ok;
}

void BrowserWindows::ReleaseHostsFromAnyThread() {
    if (platform_.IsUiThread()) {
        ReleaseBrowserHosts();
        return;
    }
    // Off the UI thread, the call does nothing unless mainWindow is set.
    if (mainWindow) platform_.RunOnUiThreadAndWait([this] { ReleaseBrowserHosts(); }, 7000);
}

std::u16string BrowserWindows::PrepareUserDataRoot(const std::u16string& productName) {
    const std::filesystem::path productFolder =
        platform_.LocalAppDataFolder() / std::filesystem::path(productName);
    std::error_code error;
    // The error_code overload does not throw; a folder that already exists, or a failure, is
    // ignored here.
    std::filesystem::create_directory(productFolder, error);  // the host creates the rest
    return (productFolder / "WebView2Data").u16string();
}

void BrowserWindows::ShowBrowserInitFailure(const std::u16string& statusText) {
    platform_.CloseSplash();
    const std::u16string engine(BrowserEngineName());
    platform_.ShowMessageBox({u"Failed to initialize " + engine + u".\n\n" + statusText,
                              engine + u" Error", MessageIcon::kError});
}

AppWindowEvents BrowserWindows::BrowserWindowEvents(std::unique_ptr<WebView::WebViewHost>* host) {
    AppWindowEvents events;
    // Each handler captures the slot's address, not the host. It acts on whatever host the slot
    // holds when the event fires, and it skips the host while the slot is empty. The slot must
    // outlive the window's events.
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
