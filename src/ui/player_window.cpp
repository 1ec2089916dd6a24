#include "ui/player_window.h"

#include "base/build_profile.h"
#include "base/session_state.h"
#include "base/url_rules.h"
#include "platform/splash.h"
#include "platform/ui_loop.h"
#include "tenant_profile.h"
#include "ui/browser_windows.h"
#include "ui/navigation_policy.h"
#include "ui/page_scripts.h"
#include "ui/player_page.h"
#include "ui/web_messages.h"
#include "util/text.h"

namespace {

std::unique_ptr<AppWindow> g_playerWindow;
PlayerWindowState g_playerState;

void OnPlayerNavigationStarting(const std::u16string& uri, bool& cancel) {
    const SessionState& profile = ProcessSession();
    if (ShouldCancelPlayerNavigation(
            uri, {profile.contentAddress, profile.portalAddress, profile.contentType}))
        cancel = true;
}

void RevealPlayer(PlayerWindowState& state) {
    state.contentShown = true;
    CloseSplash();
    if (state.window) state.window->Raise();
}

// Shows the profile's content: the address itself, or the frame page around it.
void NavigateToContent() {
    if (!g_playerHost) return;
    const SessionState& profile = ProcessSession();
    if (profile.contentType == u"url_direct" || profile.contentType == u"pdf" ||
        profile.contentType == u"pdf_url") {
        g_playerHost->Navigate(profile.contentAddress);
        return;
    }
    // The frame page would show an empty frame: say so instead while there is no network.
    const bool remote = !IsLocalHost(HostOf(profile.contentAddress));
    if (remote && !g_playerHost->Platform().NetworkAvailable()) {
        g_playerHost->ShowContentUnreachable(profile.contentAddress);
        return;
    }
    g_playerHost->NavigateToString(BuildPlayerPage(profile.contentAddress, profile.watermarkText,
                                                   TheBuildProfile().productName));
}

void OnPlayerReady(bool ok, WebView::HResult /*result*/) {
    if (!ok || !g_playerHost) return;  // the failure box comes from CreatePlayerWindow
    const SessionState& profile = ProcessSession();
    WebView::WebViewHost& host = *g_playerHost;
    host.ApplyPageSettings();
    host.documentWatermarkText = profile.watermarkText;
    host.AddDocumentCreatedScript(std::u16string(kLoaderScript));
    host.AddDocumentCreatedScript(std::u16string(kPrintRedirectScript));
    if (profile.contentType == u"url_direct") {
        if (!profile.contentScript.empty())
            host.AddDocumentCreatedScript(WrapPageScript(profile.contentScript));
    } else if (profile.contentType == u"pdf" || profile.contentType == u"pdf_url") {
        host.AddDocumentCreatedScript(BuildWatermarkScript(profile.watermarkText));
        host.AddDocumentCreatedScript(std::u16string(kPrintButtonScript));
    }
    NavigateToContent();
    // Revealed as soon as the navigation was asked for; the loader covers the page until loaded.
    RevealPlayer(g_playerState);
}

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

PlayerWindowState& GetPlayerWindowState() {
    return g_playerState;
}

AppWindow* CreatePlayerAppWindow() {
    AppWindowEvents events = BrowserWindowEvents(&g_playerHost);
    events.onKeyCommand = [](KeyCommand command) {
        const bool toggle = command == KeyCommand::kToggleFullscreen ||
                            (command == KeyCommand::kLeaveFullscreen && g_playerState.isFullscreen);
        if (toggle) HandlePlayerWindowMessage(u"toggleFullscreen", g_playerState);
        return toggle;
    };
    events.onDestroyed = [] {
        ReleaseBrowserHosts();
        if (g_mainWindow == g_playerWindow.get()) g_mainWindow = nullptr;
        g_playerState.window = nullptr;
        PostUiQuit(0);
    };
    g_playerWindow =
        CreateAppWindow(WindowTitle(TheBuildProfile().productName, TheBuildProfile().version), 1280,
                        720, std::move(events));
    return g_playerWindow.get();
}

bool CreatePlayerWindow(AppWindow* window) {
    if (!window) return false;
    g_mainWindow = window;
    g_playerState.window = window;
    g_playerState.contentShown = false;
    const SessionState& profile = ProcessSession();
    window->SetTitle(PlayerWindowTitle(profile.contentTitle, TheBuildProfile().productName,
                                       TheBuildProfile().version));
    const std::u16string userDataRoot = PrepareUserDataRoot(TheBuildProfile().productName);
    g_playerHost = std::make_unique<WebView::WebViewHost>();
    g_playerHost->onWebMessage = &OnPlayerMessage;
    g_playerHost->SetRequestHeaderRules({YouTubeRefererRule()});
    g_playerHost->onNavigationStarting = &OnPlayerNavigationStarting;
    g_playerHost->onInitialized = &OnPlayerReady;
    g_playerHost->showLoadErrors = true;
    g_playerHost->onShowContentAgain = &NavigateToContent;
    if (InitializeWindowHost(g_playerHost, *window, userDataRoot)) return true;
    if (!g_playerHost) return false;  // the window was closed during initialisation
    ShowBrowserInitFailure(g_playerHost->statusText);
    return false;
}

void OnPlayerMessage(const std::u16string& message) {
    if (ClassifyPlayerMessage(message) == PlayerCommand::kPrint) {
        if (g_playerHost) g_playerHost->ShowSystemPrintDialog();
        return;
    }
    HandlePlayerWindowMessage(message, g_playerState);
}
