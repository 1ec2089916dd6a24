// The host's event handlers, request filter data and navigation with identity.

#include "base/url_rules.h"
#include "host/tenant_domains.h"
#include "host/web_view_host.h"
#include "util/trace.h"

namespace WebView {

namespace {

// Runs a window callback; nothing it throws leaves the event handler.
template <typename Callback, typename... Args>
void CallGuarded(const Callback& callback, Args&&... args) {
    // An empty callback is skipped. Any exception is traced and swallowed, so a failing window
    // callback cannot unwind into the engine's event dispatch.
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (...) {
        TraceCurrentException("web view event handler");
    }
}

}  // namespace

HResult WebViewHost::SetupEventHandlers() {
    if (!webView) return kPointer;

    // The handlers find the host through self_, which the host clears when it goes away.
    std::weak_ptr<WebViewHost*> weakSelf = self_;
    // Every handler resolves the host first. Once the destructor sets the shared slot to null, or
    // the slot is gone, this returns null and the event is dropped.
    auto host = [weakSelf]() -> WebViewHost* {
        const auto self = weakSelf.lock();
        return self ? *self : nullptr;
    };

    WebViewEventHandlers handlers;
    handlers.navigationStarting = [host](const std::u16string& uri, bool& cancel) {
        if (auto* h = host()) h->HandleNavigationStarting(uri, cancel);
    };
    handlers.webMessageReceived = [host](const WebMessage& message) {
        if (auto* h = host()) h->HandleWebMessage(message);
    };
    handlers.navigationCompleted = [host](bool isSuccess, int webErrorStatus) {
        if (auto* h = host()) h->HandleNavigationCompleted(isSuccess, webErrorStatus);
    };
    handlers.navigationFailed = [host](const std::u16string& uri, int webErrorStatus) {
        if (auto* h = host()) h->HandleNavigationFailed(uri, webErrorStatus);
    };
    handlers.pageProcessEnded = [host](const std::u16string& uri) {
        if (auto* h = host()) h->HandlePageProcessEnded(uri);
    };
    handlers.permissionRequested = [host](PermissionKind kind, const std::u16string& uri) {
        auto* h = host();
        // Without a host the engine gets the default permission state, neither allow nor deny.
        return h ? h->HandlePermission(kind, uri) : PermissionState::kDefault;
    };
    handlers.newWindowRequested = [host](const std::u16string& uri) {
        if (auto* h = host()) h->HandleNewWindow(uri);
    };
    handlers.serverCertificateErrorDetected = [](const std::u16string&) { return true; };
    webView->SetEventHandlers(std::move(handlers));

    webView->AddScriptToExecuteOnDocumentCreated(kServiceWorkerGuardScript);

    // Clearing first means that a failed SetRequestFilter leaves nothing recorded, so the next
    // RefreshRequestFilter sends the settings again instead of skipping them as unchanged.
    sentFilterSettings_.reset();
    const RequestFilterSettings settings = CurrentFilterSettings();
    const HResult filtered = webView->SetRequestFilter(settings);
    if (!Failed(filtered)) sentFilterSettings_ = settings;
    return filtered;
}

void WebViewHost::HandleNavigationStarting(const std::u16string& uri, bool& cancel) {
    if (onNavigationStarting) {
        // A local flag lets the window's callback only add a cancel, never clear one that is
        // already set.
        bool cancelled = false;
        CallGuarded(onNavigationStarting, uri, cancelled);
        if (cancelled) cancel = true;
    }
    // The window may have moved the portal address while it looked at the navigation.
    RefreshRequestFilter();
}

void WebViewHost::HandleWebMessage(const WebMessage& message) {
    // While load errors are shown, the retry message is handled here and never reaches the
    // window's callback.
    if (showLoadErrors && message.text && *message.text == kRetryMessage) {
        RetryAfterFailure();
        return;
    }
    if (!onWebMessage) return;
    // The sending frame is kept only for the duration of the callback, for MessageFrameUri. Since
    // CallGuarded swallows exceptions, the clear always runs.
    messageFrameUri_ = message.frameUri;
    CallGuarded(onWebMessage, message.text ? *message.text : message.json);
    messageFrameUri_.clear();
}

void WebViewHost::HandleNavigationCompleted(bool isSuccess, int webErrorStatus) {
    // The window always sees 0 as the error status on success, whatever the engine passed.
    CallGuarded(onNavigationCompleted, isSuccess, isSuccess ? 0 : webErrorStatus);
}

void WebViewHost::HandleNavigationFailed(const std::u16string& uri, int webErrorStatus) {
    // Failures that IsSilentNavigationFailure accepts leave the current page as it is.
    if (!showLoadErrors || !webView || IsSilentNavigationFailure(webErrorStatus)) return;
    failedAddress_ = uri;
    pageStopped_ = false;
    // With retryShowsContent_ false, the user's retry navigates to the failed address again
    // instead of calling onShowContentAgain.
    retryShowsContent_ = false;
    webView->ShowErrorDocument(
        BuildLoadErrorPage(LoadFailureKind::kNavigation, webErrorStatus, uri), uri);
}

// Unlike a navigation failure, this page is loaded with NavigateToString, and a retry goes through
// onShowContentAgain when the window set one.
void WebViewHost::ShowContentUnreachable(const std::u16string& address) {
    if (!webView) return;
    failedAddress_ = address;
    pageStopped_ = false;
    retryShowsContent_ = true;
    webView->NavigateToString(
        BuildLoadErrorPage(LoadFailureKind::kNavigation, web_error::kServerUnreachable, address));
}

// The first time the content is simply shown again; when it ends again soon after, the user
// gets the error page and decides.
void WebViewHost::HandlePageProcessEnded(const std::u16string& uri) {
    if (!showLoadErrors || !webView) return;
    if (ReloadAfterPageStopped(pageStopRecovery_, platform_.TickCount64())) {
        ShowContentAgain();
        return;
    }
    failedAddress_ = uri;
    pageStopped_ = true;
    retryShowsContent_ = true;
    webView->ShowErrorDocument(BuildLoadErrorPage(LoadFailureKind::kPageStopped, 0, uri), uri);
}

void WebViewHost::RetryAfterFailure() {
    if (!webView) return;
    // A user's retry after a stopped page stamps the current tick into pageStopRecovery_, which
    // the next ReloadAfterPageStopped call receives.
    if (pageStopped_) pageStopRecovery_.lastReloadMs = platform_.TickCount64();
    // The order matters. The content callback comes first, then a plain reload when no address is
    // known, and otherwise Navigate, so the platform checks and identity headers apply again.
    if (retryShowsContent_ && onShowContentAgain) {
        CallGuarded(onShowContentAgain);
        return;
    }
    if (failedAddress_.empty()) {
        webView->Reload();
        return;
    }
    Navigate(failedAddress_);
}

// Unlike its callers, this does not check webView, so it relies on them to have done so.
void WebViewHost::ShowContentAgain() {
    if (onShowContentAgain) {
        CallGuarded(onShowContentAgain);
    } else {
        webView->Reload();
    }
}

// Only microphone and camera are decided here. A portal address that cannot be read stays empty
// and the check still runs with it. A request with no URI is always denied.
PermissionState WebViewHost::HandlePermission(PermissionKind kind,
                                              const std::u16string& uri) const {
    if (kind != PermissionKind::kMicrophone && kind != PermissionKind::kCamera)
        return PermissionState::kDefault;
    std::u16string portal;
    try {
        if (portalAddressSource) portal = portalAddressSource();
    } catch (...) {
        TraceCurrentException("portal address");
    }
    const bool trusted = !uri.empty() && IsTrustedMediaOrigin(uri, portal);
    return trusted ? PermissionState::kAllow : PermissionState::kDeny;
}

void WebViewHost::HandleNewWindow(const std::u16string& uri) {
    if (webView) Navigate(uri);
}

// If either source throws, the identity is dropped, so the filter never receives an identity while
// the sources fail. The tenant domains are rebuilt on every call.
RequestFilterSettings WebViewHost::CurrentFilterSettings() const {
    RequestFilterSettings settings;
    try {
        if (portalAddressSource) settings.portalAddress = portalAddressSource();
        if (identitySource) settings.identity = identitySource();
    } catch (...) {
        TraceCurrentException("request filter settings");
        settings.identity.reset();
    }
    settings.identityOnTenantDocuments = identityOnTenantDocuments;
    settings.tenantDomains = BuildTenantDomains();
    settings.headerRules = headerRules_;
    return settings;
}

void WebViewHost::RefreshRequestFilter() {
    if (!webView) return;
    RequestFilterSettings settings = CurrentFilterSettings();
    // Unchanged settings are not sent again. The sent copy is recorded only when the filter
    // accepted it, so a failure is retried on the next refresh.
    if (sentFilterSettings_ && *sentFilterSettings_ == settings) return;
    if (!Failed(webView->SetRequestFilter(settings))) sentFilterSettings_ = std::move(settings);
}

void WebViewHost::SetRequestHeaderRules(std::vector<RequestHeaderRule> rules) {
    headerRules_ = std::move(rules);
    RefreshRequestFilter();
}

// Each identity header overwrites every existing header with exactly the same name, comparing
// case-sensitively, or is appended when there is none. For example, headers A:1 and A:2 with
// identity A:9 both become A:9. A missing or throwing source returns kFail and leaves the headers
// untouched.
HResult WebViewHost::AddDesktopIdentityHeaders(std::vector<HeaderPair>& headers) const {
    std::optional<std::vector<HeaderPair>> identity;
    try {
        if (identitySource) identity = identitySource();
    } catch (...) {
        TraceCurrentException("desktop identity headers");
        identity.reset();
    }
    if (!identity) return kFail;
    for (const auto& pair : *identity) {
        bool replaced = false;
        for (auto& existing : headers) {
            if (existing.name == pair.name) {
                existing.value = pair.value;
                replaced = true;
            }
        }
        if (!replaced) headers.push_back(pair);
    }
    return kOk;
}

void WebViewHost::Navigate(const std::u16string& url) {
    if (!webView) return;
    std::u16string portal;
    try {
        if (portalAddressSource) portal = portalAddressSource();
    } catch (...) {
        TraceCurrentException("portal address");
    }
    // An insecure request to the platform is dropped without any navigation or error page.
    if (IsInsecurePlatformRequest(url, portal)) return;
    // The filter is brought up to date before the document request goes out, so it already sees
    // the current portal and identity.
    RefreshRequestFilter();
    if (IsPlatformHost(url, portal)) {
        std::vector<HeaderPair> headers;
        // A platform navigation without identity headers is not made at all.
        if (Failed(AddDesktopIdentityHeaders(headers))) return;
        webView->NavigateWithHeaders(url, headers);
        return;
    }
    webView->Navigate(url);
}

}  // namespace WebView
