#pragma once
// The browser host: one browser control inside one parent window. It chooses the runtime,
// prepares the user-data folder, creates the control asynchronously while a nested UI loop
// runs, installs its event handlers and request filter, and offers the windows the few
// operations they use on the control. Everything runs on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/browser_engine.h"
#include "host/hresult.h"
#include "host/identity_source.h"
#include "host/load_failure.h"
#include "host/request_filter.h"

namespace WebView {

// Record of one initialisation attempt, shared between Initialize and that attempt's
// completion handlers (a late handler of an earlier attempt writes only into its own record).
struct AttemptState {
    bool done = false;
    HResult result = kPending;
    std::u16string stage = u"Pending";
};

class WebViewHost {
public:
    // Callbacks of the owning window; empty ones are not called. Exceptions thrown by them are
    // caught and ignored.
    std::function<void(const std::u16string& uri, bool& cancel)> onNavigationStarting;
    std::function<void(const std::u16string& message)> onWebMessage;
    std::function<void(bool ok, HResult result)> onInitialized;
    std::function<void(bool isSuccess, int webErrorStatus)> onNavigationCompleted;

    ParentWindow parentWindow;
    std::shared_ptr<BrowserEnvironment> environment;
    std::shared_ptr<BrowserController> controller;
    std::shared_ptr<BrowserWebView> webView;

    // Set by the browser-process-exited handler; shared so that a late handler stays safe.
    std::shared_ptr<bool> browserExited = std::make_shared<bool>(false);
    std::uint64_t browserExitToken = 0;
    bool browserExitHandlerRegistered = false;
    bool shutDown = false;
    // Gives the identity also to tenant documents (the init screen sets it after construction).
    bool identityOnTenantDocuments = false;
    // Drawn over each page when a shown document is printed from its own bytes.
    std::u16string documentWatermarkText;
    // Shows the error page of ours (with Retry) when a top-level page cannot be loaded, and
    // recovers a page whose process ended. Off by default; the windows turn it on.
    bool showLoadErrors = false;
    // How the window shows its content again after the page's process ended or on Retry of
    // that page; without it the view reloads.
    std::function<void()> onShowContentAgain;
    HResult lastResult = kOk;
    std::u16string statusText;

    // Where the filter's data comes from; by default the application profile's portal address
    // and the process's desktop request identity. Tests and tools may replace them.
    std::function<std::u16string()> portalAddressSource;
    IdentitySource identitySource;

    // The defaults are the target's browser engine and the process's desktop identity.
    explicit WebViewHost(BrowserPlatform& platform = DefaultBrowserPlatform(),
                         IdentitySource identity = &DesktopIdentityPairs);
    ~WebViewHost();
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // Creates the control in parent; parent must stay alive while the host lives. Runs the UI
    // loop until each attempt is decided; calls onInitialized before it returns.
    bool Initialize(ParentWindow parent, const std::u16string& userDataRoot, int maxAttempts);

    // Top-level navigation; platform hosts get the desktop identity, plain http to a platform
    // host (other than the local hosts) and a platform host without identity do nothing.
    void Navigate(const std::u16string& url);
    void NavigateToString(const std::u16string& html);
    void AddDocumentCreatedScript(const std::u16string& script);
    void ApplyPageSettings();
    void GoBack();
    void Reload();
    void Resize(int width, int height);
    void RefreshLayout();
    void SetVisible(bool visible);
    void NotifyParentWindowMoved();
    // Page messages (print results and other answers of the windows).
    void PostWebMessageAsJson(const std::u16string& json);
    void PostWebMessageAsString(const std::u16string& text);
    // Shows the error page for content at address that cannot be reached (for example a
    // frame page's content while the system has no network); its Retry shows the content again
    // the window's way (onShowContentAgain).
    void ShowContentUnreachable(const std::u16string& address);
    // The printer dialog and silent print of the current page, of the shown PDF document, or,
    // when called while a frame's message is handled, of that frame's document; provided by
    // the print flow.
    void ShowSystemPrintDialog();

    // The window's own header rules for requests that the filter lets through.
    void SetRequestHeaderRules(std::vector<RequestHeaderRule> rules);
    const std::vector<RequestHeaderRule>& RequestHeaderRules() const { return headerRules_; }
    // Sends the filter fresh data when the portal address, the identity, the tenant-document
    // switch or the rules changed since the last time. The host calls it itself before each
    // navigation; windows that change the portal address elsewhere call it after.
    void RefreshRequestFilter();
    // The data the filter decides with right now.
    RequestFilterSettings CurrentFilterSettings() const;

    // Ends the control and waits up to timeoutMs for its browser processes to end. Runs once.
    void Shutdown(int timeoutMs);

    // Installs the event handlers, the service-worker guard and the request filter on webView.
    HResult SetupEventHandlers();
    // Appends the identity pairs to headers (replacing same-named ones); kFail without identity.
    HResult AddDesktopIdentityHeaders(std::vector<HeaderPair>& headers) const;

    BrowserPlatform& Platform() { return platform_; }

private:
    struct FailureSummary;
    HResult PrepareUserDataFolder(const std::u16string& folder, std::u16string& stage);
    void RunAttemptLoop(AttemptState& attempt);
    void StartEnvironment(const std::shared_ptr<AttemptState>& attempt,
                          const EnvironmentOptions& options, bool& called);
    void OnEnvironmentCreated(const std::shared_ptr<AttemptState>& attempt, HResult result,
                              std::shared_ptr<BrowserEnvironment> created);
    void OnControllerCreated(const std::shared_ptr<AttemptState>& attempt, HResult result,
                             std::shared_ptr<BrowserController> created);
    void CompleteAttempt(AttemptState& attempt, HResult result, const std::u16string& stage);
    void RegisterBrowserProcessExitHandler();

    void HandleNavigationStarting(const std::u16string& uri, bool& cancel);
    void HandleWebMessage(const WebMessage& message);
    void HandleNavigationCompleted(bool isSuccess, int webErrorStatus);
    void HandleNavigationFailed(const std::u16string& uri, int webErrorStatus);
    void HandlePageProcessEnded(const std::u16string& uri);
    void RetryAfterFailure();
    void ShowContentAgain();
    PermissionState HandlePermission(PermissionKind kind, const std::u16string& uri) const;
    void HandleNewWindow(const std::u16string& uri);

    BrowserPlatform& platform_;
    std::vector<RequestHeaderRule> headerRules_;
    std::optional<RequestFilterSettings> sentFilterSettings_;
    // The frame whose web message the window is handling right now (empty: the top document).
    std::u16string messageFrameUri_;
    // The address of the page the error page stands for, whether it stands for a page whose
    // process ended, whether Retry shows the content the window's way, and the recovery state
    // of the page's process.
    std::u16string failedAddress_;
    bool pageStopped_ = false;
    bool retryShowsContent_ = false;
    PageStopRecovery pageStopRecovery_;
    // Cleared on destruction so that completions arriving late find no host.
    std::shared_ptr<WebViewHost*> self_;
};

// The additional browser arguments of every attempt: the build's prefix, one space, then the
// fixed switches.
std::u16string BrowserArguments();

}  // namespace WebView
