/*
 * Runs the player window. CreateAppWindow makes the native window with its key and destroy
 * handlers. CreateHost makes the web view host, connects its callbacks to this object and starts
 * its initialisation. OnReady, called back when that finishes, adds the document scripts,
 * navigates and reveals the window. Navigations are checked by the navigation policy against the
 * session's addresses, and web messages go either to the system print dialog or to the shared
 * window-message handler. The object shares the BrowserWindows record, clearing its mainWindow
 * when it still points at this window.
 */
#include "ui/player_window.h"

#include "base/url_rules.h"
#include "tenant_profile.h"
#include "ui/navigation_policy.h"
#include "ui/player_page.h"
#include "ui/web_messages.h"
#include "util/text.h"
#include "util/timing_marks.h"

namespace {

// Requests to the video sites carry the tenant portal as their referrer.
WebView::RequestHeaderRule YouTubeRefererRule() {
    WebView::RequestHeaderRule rule;
    rule.scope = WebView::RuleScope::kUrlContains;
    rule.urlMarkers = {std::string(tenant::kYoutubeDomain),
                       std::string(tenant::kYoutubeShortDomain)};
    rule.name = "Referer";
    rule.valueSource = WebView::RuleValue::kPortalWithoutTrailingSlash;
    return rule;
}

}  // namespace

PlayerWindow::PlayerWindow(BrowserWindows& windows, SessionState& session,
                           const BuildProfile& build)
    : windows_(windows), session_(session), build_(build) {}

PlayerWindow::~PlayerWindow() {
    // The shared pointer is cleared before the reset so the record does not keep pointing at a
    // destroyed window. It is left alone when it points at another window.
    if (windows_.mainWindow == window_.get()) windows_.mainWindow = nullptr;
    window_.reset();
}

// Only ever sets cancel to true and never clears a cancel that is already set.
void PlayerWindow::OnNavigationStarting(const std::u16string& uri, bool& cancel) {
    if (ShouldCancelPlayerNavigation(
            uri, {session_.contentAddress, session_.portalAddress, session_.contentType}))
        cancel = true;
}

void PlayerWindow::Reveal() {
    state_.contentShown = true;
    windows_.Platform().CloseSplash();
    if (state_.window) state_.window->Raise();
}

// Shows the session's content: the address itself, or the frame page around it.
void PlayerWindow::NavigateToContent() {
    WebView::WebViewHost* host = windows_.playerHost.get();
    if (!host) return;
    // Content shown directly skips both the offline check and the frame page.
    if (ShowsDocumentItself(session_.contentType)) {
        host->Navigate(session_.contentAddress);
        return;
    }
    // The frame page would show an empty frame: say so instead while there is no network.
    const bool remote = !IsLocalHost(HostOf(session_.contentAddress));
    if (remote && !host->Platform().NetworkAvailable()) {
        host->ShowContentUnreachable(session_.contentAddress);
        return;
    }
    host->NavigateToString(
        BuildPlayerPage(session_.contentAddress, session_.watermarkText, build_.productName));
}

void PlayerWindow::OnReady(bool ok) {
    if (!ok || !windows_.playerHost) return;  // the failure box comes from CreateHost
    WebView::WebViewHost& host = *windows_.playerHost;
    host.ApplyPageSettings();
    host.documentWatermarkText = session_.watermarkText;
    // The scripts are added before the first navigation, so they already run in the first document
    // shown.
    for (const std::u16string& script : PlayerDocumentScripts(
             session_.contentType, session_.contentScript, session_.watermarkText))
        host.AddDocumentCreatedScript(script);
    NavigateToContent();
    MarkTiming("step navigate");
    // Revealed as soon as the navigation was asked for; the loader covers the page until loaded.
    Reveal();
}

AppWindow* PlayerWindow::CreateAppWindow() {
    PlatformServices& platform = windows_.Platform();
    AppWindowEvents events = BrowserWindows::BrowserWindowEvents(&windows_.playerHost);
    events.onKeyCommand = [this](KeyCommand command) {
        // Leave-fullscreen toggles only while the window is fullscreen. The returned flag is true
        // only when the command was handled here.
        const bool toggle = command == KeyCommand::kToggleFullscreen ||
                            (command == KeyCommand::kLeaveFullscreen && state_.isFullscreen);
        if (toggle) HandlePlayerWindowMessage(u"toggleFullscreen", state_);
        return toggle;
    };
    // Closing the player window releases the browser hosts and asks the UI loop to quit with code
    // 0.
    events.onDestroyed = [this, &platform] {
        windows_.ReleaseBrowserHosts();
        if (windows_.mainWindow == window_.get()) windows_.mainWindow = nullptr;
        state_.window = nullptr;
        platform.PostUiQuit(0);
    };
    window_ = platform.CreateAppWindow(WindowTitle(build_.productName, build_.version), 1280, 720,
                                       std::move(events));
    return window_.get();
}

bool PlayerWindow::CreateHost(AppWindow* window) {
    if (!window) return false;
    windows_.mainWindow = window;
    state_.window = window;
    state_.contentShown = false;
    window->SetTitle(PlayerWindowTitle(session_.contentTitle, build_.productName, build_.version));
    const std::u16string userDataRoot = windows_.PrepareUserDataRoot(build_.productName);
    windows_.playerHost = windows_.MakeHost();
    WebView::WebViewHost& host = *windows_.playerHost;
    // The portal address is read through a callback, so the host gets the session's address at the
    // time of use, including for the referrer rule.
    host.portalAddressSource = [this] { return session_.portalAddress; };
    host.onWebMessage = [this](const std::u16string& message) { OnMessage(message); };
    host.SetRequestHeaderRules({YouTubeRefererRule()});
    host.onNavigationStarting = [this](const std::u16string& uri, bool& cancel) {
        OnNavigationStarting(uri, cancel);
    };
    host.onInitialized = [this](bool ok, WebView::HResult /*result*/) { OnReady(ok); };
    host.showLoadErrors = true;
    host.onShowContentAgain = [this] { NavigateToContent(); };
    // On success, the rest happens in OnReady through onInitialized. The failure box is shown only
    // while the host still exists.
    if (windows_.InitializeWindowHost(windows_.playerHost, *window, userDataRoot)) return true;
    if (!windows_.playerHost) return false;  // the window was closed during initialisation
    windows_.ShowBrowserInitFailure(windows_.playerHost->statusText);
    return false;
}

void PlayerWindow::OnMessage(const std::u16string& message) {
    // Print requests open the host's system print dialog here. Every other message goes to the
    // shared handler together with this window's state.
    if (ClassifyPlayerMessage(message) == PlayerCommand::kPrint) {
        if (windows_.playerHost) windows_.playerHost->ShowSystemPrintDialog();
        return;
    }
    HandlePlayerWindowMessage(message, state_);
}
