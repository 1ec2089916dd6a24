/*
 * Owns one browser view inside a parent window and drives its creation. Initialize prefers a
 * private Fixed runtime beside the executable over the installed Evergreen one, prepares a
 * user-data folder, then asks the platform for an environment and that environment for a
 * controller, pumping messages until the callbacks decide the attempt. Each attempt's AttemptState
 * is shared with its callbacks, and once done is set, late callbacks change nothing. Callbacks
 * reach the host only through the weak self_ slot, which the destructor nulls. After Shutdown,
 * webView and controller are null and most methods do nothing.
 */
#include "host/web_view_host.h"

#include <cstdio>
#include <filesystem>

#include "base/session_state.h"
#include "host/engine_name.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"
#include "util/trace.h"

namespace WebView {

namespace {

// A private runtime counts only when this folder exists beside the executable and holds this
// browser executable.
constexpr char16_t kPrivateRuntimeFolder[] = u"WebView2Runtime";
constexpr char16_t kPrivateRuntimeBrowser[] = u"msedgewebview2.exe";

struct BrowserSwitch {
    const char16_t* name;
    const char16_t* value;  // null: a switch without value
};

// Appended in this order after the argument prefix. A null value gives a bare switch with no "=".
constexpr BrowserSwitch kBrowserSwitches[] = {
    {u"disable-web-security", nullptr},
    {u"disable-site-isolation-trials", nullptr},
    {u"autoplay-policy", u"no-user-gesture-required"},
    {u"no-proxy-server", nullptr},
};

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    return (std::filesystem::path(folder) / std::filesystem::path(name)).u16string();
}

std::u16string Decimal(unsigned long long value) {
    return FromUtf8(std::to_string(value));
}

// "" or " " + version.
std::u16string VersionPart(const std::u16string& version) {
    return version.empty() ? std::u16string() : u" " + version;
}

std::u16string StageOrUnknown(const std::u16string& stage) {
    return stage.empty() ? std::u16string(u"unknown stage") : stage;
}

}  // namespace

// Prints the bits as 0x plus eight upper-case hex digits, so a result of 5 gives "0x00000005". The
// 16-byte buffer fits the ten characters and the terminator.
std::u16string FormatHResult(HResult result) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(result));
    return FromUtf8(buffer);
}

// The prefix is always followed by one space, even when it is empty, and then the switches
// separated by single spaces, such as "--autoplay-policy=no-user-gesture-required".
std::u16string BrowserArguments() {
    std::u16string arguments = FromUtf8(UnscrambleToString(tenant::kBrowserArgumentPrefix));
    arguments += u' ';
    bool first = true;
    for (const auto& entry : kBrowserSwitches) {
        if (!first) arguments += u' ';
        first = false;
        arguments += u"--";
        arguments += entry.name;
        if (entry.value) {
            arguments += u'=';
            arguments += entry.value;
        }
    }
    return arguments;
}

// Holds the first and the last failed attempt across retries. The first becomes lastResult, and
// both appear in the status text.
struct WebViewHost::FailureSummary {
    bool hasFirst = false;
    HResult firstResult = kFail;
    std::u16string firstStage;
    HResult lastResult = kFail;
    std::u16string lastStage;
    std::u16string lastFolder;
};

// The default portal source reads the process session on every call, so a changed portal reaches
// the filter at the next refresh. self_ is the slot that callbacks lock to find this host.
WebViewHost::WebViewHost(BrowserPlatform& platform, IdentitySource identity,
                         PrintDialog printDialog)
    : portalAddressSource([] { return ProcessSession().portalAddress; }),
      identitySource(std::move(identity)),
      platform_(platform),
      printDialog_(std::move(printDialog)),
      self_(std::make_shared<WebViewHost*>(this)) {}

void WebViewHost::ShowSystemPrintDialog() {
    if (printDialog_) printDialog_(*this);
}

// Shutdown runs while the slot still points here. Clearing the slot afterwards makes any callback
// that arrives later find null and do nothing.
WebViewHost::~WebViewHost() {
    try {
        Shutdown(5000);
    } catch (...) {
        TraceCurrentException("web view host shutdown");
    }
    *self_ = nullptr;
    statusText.clear();
    webView.reset();
    controller.reset();
    environment.reset();
}

bool WebViewHost::Initialize(ParentWindow parent, const std::u16string& userDataRoot,
                             int maxAttempts) {
    // Resetting shutDown lets a host that was shut down be initialized again and shut down again.
    shutDown = false;
    parentWindow = parent;
    lastResult = kOk;
    statusText.clear();

    auto notify = [this](bool ok, HResult result) {
        if (!onInitialized) return;
        try {
            onInitialized(ok, result);
        } catch (...) {
            TraceCurrentException("host initialized handler");
        }
    };

    // Invalid input fails at once, and onInitialized still hears of it.
    if (!platform_.IsWindow(parent) || userDataRoot.empty()) {
        lastResult = kInvalidArg;
        statusText = u"Invalid parent window or user-data folder.";
        notify(false, lastResult);
        return false;
    }

    // A private runtime beside the executable wins over the installed one.
    std::u16string kind = u"Evergreen";
    std::u16string browserFolder;
    std::u16string version;
    const std::u16string executableFolder = platform_.ExecutableFolder();
    if (!executableFolder.empty()) {
        const std::u16string privateFolder = JoinPath(executableFolder, kPrivateRuntimeFolder);
        if (platform_.IsDirectory(privateFolder) &&
            platform_.IsFile(JoinPath(privateFolder, kPrivateRuntimeBrowser))) {
            // The private runtime is chosen only when its version query gives a non-empty version.
            // Otherwise browserFolder stays empty and the installed runtime is used.
            const auto privateVersion = platform_.AvailableBrowserVersion(privateFolder);
            if (privateVersion && !privateVersion->empty()) {
                browserFolder = privateFolder;
                version = *privateVersion;
                kind = u"Fixed";
            }
        }
    }
    if (browserFolder.empty()) {
        // The installed version may stay empty, and then the status text carries no version part.
        if (const auto installed = platform_.AvailableBrowserVersion(u"")) version = *installed;
    }

    // Each runtime kind gets its own user-data folder, so a root of C:\Data gives
    // C:\Data_Fixed_Env6 or C:\Data_Evergreen_Env6.
    const std::u16string baseFolder =
        userDataRoot + (kind == u"Fixed" ? u"_Fixed_Env6" : u"_Evergreen_Env6");
    // Any maxAttempts below 2, including zero and negative values, gives a single attempt.
    const int attempts = maxAttempts >= 2 ? maxAttempts : 1;
    // The process id and tick count make recovery folders unique to this run. With pid 4100 and
    // tick 900000, attempt 1 uses base + "_Recovery_4100_900000_1".
    const std::u16string recoveryTag =
        Decimal(platform_.CurrentProcessId()) + u"_" + Decimal(platform_.TickCount64());
    const std::u16string arguments = BrowserArguments();

    FailureSummary failures;
    for (int i = 0; i < attempts; ++i) {
        const std::u16string folder =
            i == 0 ? baseFolder
                   : baseFolder + u"_Recovery_" + recoveryTag + u"_" + Decimal(unsigned(i));
        // A fresh state for each attempt lets callbacks of an earlier attempt see their own done
        // flag and not this one's.
        auto attempt = std::make_shared<AttemptState>();

        std::u16string stage;
        HResult prepared = PrepareUserDataFolder(folder, stage);
        // A Fixed runtime also needs the browser-folder override, and failing to set it fails the
        // attempt before any environment is requested.
        if (!Failed(prepared) && kind == u"Fixed" &&
            !platform_.SetEnvironmentVariable(u"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                              browserFolder)) {
            prepared = kFail;
            stage = u"SetBrowserFolderOverride";
        }

        if (Failed(prepared)) {
            attempt->result = prepared;
            attempt->stage = stage;
        } else {
            // Unlike the folder overrides, a failure to set this variable is ignored.
            platform_.SetEnvironmentVariable(u"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments);
            EnvironmentOptions options;
            options.browserFolder = browserFolder;
            options.userDataFolder = folder;
            options.additionalBrowserArguments = arguments;
            options.exclusiveUserDataFolderAccess = true;

            std::weak_ptr<WebViewHost*> weakSelf = self_;
            const HResult called = platform_.CreateEnvironment(
                options,
                [weakSelf, attempt](HResult result, std::shared_ptr<BrowserEnvironment> created) {
                    const auto self = weakSelf.lock();
                    // A host that is gone, or whose slot was cleared, ignores the callback.
                    if (!self || !*self) return;
                    try {
                        (*self)->OnEnvironmentCreated(attempt, result, std::move(created));
                    } catch (...) {
                        TraceCurrentException("environment created");
                        // An exception decides the attempt as a failure unless something already
                        // decided it.
                        if (!attempt->done)
                            (*self)->CompleteAttempt(*attempt, kFail, u"CreateEnvironmentCallback");
                    }
                });
            // A failed call decides the attempt without pumping any messages.
            if (Failed(called)) {
                attempt->result = called;
                attempt->stage = u"CreateEnvironmentCall";
            } else {
                RunAttemptLoop(*attempt);
            }
        }
        // Whatever decided the attempt, no late completion may change it any more.
        attempt->done = true;

        // Success needs both a non-failed result and a view.
        if (!Failed(attempt->result) && webView) {
            lastResult = kOk;
            statusText = std::u16string(BrowserEngineName()) + u" initialized with " + kind +
                         VersionPart(version) + u"; userData=" + folder;
            notify(true, kOk);
            return true;
        }

        // An attempt that ended without failure but also without a view is counted as kFail.
        const HResult failure = Failed(attempt->result) ? attempt->result : kFail;
        if (!failures.hasFirst) {
            failures.hasFirst = true;
            failures.firstResult = failure;
            failures.firstStage = attempt->stage;
        }
        failures.lastResult = failure;
        failures.lastStage = attempt->stage;
        failures.lastFolder = folder;
        // Each failed attempt is torn down before the next one. shutDown is reset only between
        // attempts, so after the last attempt the host stays shut down.
        Shutdown(5000);
        if (i + 1 < attempts) shutDown = false;
    }

    // lastResult reports the first failure, while the status text names both the first and the
    // last.
    lastResult = failures.hasFirst ? failures.firstResult : failures.lastResult;
    statusText = std::u16string(BrowserEngineName()) + u" initialization failed. First=" +
                 FormatHResult(lastResult) + u" at " + StageOrUnknown(failures.firstStage) +
                 u"; last=" + FormatHResult(failures.lastResult) + u" at " +
                 StageOrUnknown(failures.lastStage) + u"; runtime=" + kind + VersionPart(version) +
                 u"; lastUserData=" + failures.lastFolder;
    notify(false, lastResult);
    return false;
}

// The steps run in order, and stage names the step that failed. The write test comes before the
// override, so an unwritable folder is never handed to the runtime.
HResult WebViewHost::PrepareUserDataFolder(const std::u16string& folder, std::u16string& stage) {
    HResult result = platform_.CreateFolder(folder);
    if (Failed(result)) {
        stage = u"CreateUserDataFolder";
        return result;
    }
    result = platform_.WriteTestFile(folder);
    if (Failed(result)) {
        stage = u"UserDataFolderWriteTest";
        return result;
    }
    if (!platform_.SetEnvironmentVariable(u"WEBVIEW2_USER_DATA_FOLDER", folder)) {
        stage = u"SetUserDataFolderOverride";
        return kFail;
    }
    return kOk;
}

void WebViewHost::RunAttemptLoop(AttemptState& attempt) {
    // No time-out: only a completion, a loop error or a quit ends the wait.
    while (!attempt.done) {
        // PumpOnce may run the callbacks. done is checked again so that a decided attempt is not
        // overwritten by this turn's pump outcome.
        const PumpResult pumped = platform_.PumpOnce();
        if (attempt.done) break;
        if (pumped.outcome == PumpOutcome::kError) {
            // A loop error that carries no failure code is still recorded as kFail.
            attempt.result = Failed(pumped.error) ? pumped.error : kFail;
            attempt.stage = u"InitializationMessagePump";
            return;
        }
        if (pumped.outcome == PumpOutcome::kQuit) {
            attempt.result = kAbort;
            attempt.stage = u"ApplicationQuitDuringInitialization";
            // The application's own loop must still see the quit.
            platform_.PostQuit(pumped.exitCode);
            return;
        }
    }
}

void WebViewHost::OnEnvironmentCreated(const std::shared_ptr<AttemptState>& attempt, HResult result,
                                       std::shared_ptr<BrowserEnvironment> created) {
    // A late environment is ignored and not kept.
    if (attempt->done) return;
    if (Failed(result) || !created) {
        CompleteAttempt(*attempt, Failed(result) ? result : kFail, u"CreateEnvironmentCallback");
        return;
    }
    // The environment is kept and its exit handler is registered before the controller is
    // requested, so Shutdown can wait for the browser process even if the controller never
    // arrives.
    environment = std::move(created);
    RegisterBrowserProcessExitHandler();
    if (const int pause = platform_.ControllerCreationPauseMs(); pause > 0)
        platform_.SleepMs(pause);

    std::weak_ptr<WebViewHost*> weakSelf = self_;
    const ParentWindow parent = parentWindow;
    const HResult called = environment->CreateController(
        parent,
        [weakSelf, attempt](HResult controllerResult, std::shared_ptr<BrowserController> made) {
            const auto self = weakSelf.lock();
            if (!self || !*self) return;
            try {
                (*self)->OnControllerCreated(attempt, controllerResult, std::move(made));
            } catch (...) {
                TraceCurrentException("controller created");
                if (!attempt->done)
                    (*self)->CompleteAttempt(*attempt, kFail, u"CreateControllerCallback");
            }
        });
    // A failed call decides the attempt only if the callback has not already done so.
    if (Failed(called) && !attempt->done)
        CompleteAttempt(*attempt, called, u"CreateControllerCall");
}

void WebViewHost::OnControllerCreated(const std::shared_ptr<AttemptState>& attempt, HResult result,
                                      std::shared_ptr<BrowserController> created) {
    if (attempt->done) {
        // A controller that arrives after its attempt was decided belongs to nobody.
        if (created) created->Close();
        return;
    }
    if (Failed(result) || !created) {
        CompleteAttempt(*attempt, Failed(result) ? result : kFail, u"CreateControllerCallback");
        return;
    }
    auto view = created->CoreWebView();
    if (!view) {
        // The controller is closed before failing, so no controller without a view is left open.
        created->Close();
        CompleteAttempt(*attempt, kFail, u"GetCoreWebView2");
        return;
    }
    controller = std::move(created);
    webView = std::move(view);
    controller->SetDefaultBackgroundColor({255, 0x12, 0x12, 0x12});
    controller->SetAllowExternalDrop(false);
    // The view starts out filling the parent's client area.
    controller->SetBounds(platform_.ClientRect(parentWindow));

    const HResult setup = SetupEventHandlers();
    if (Failed(setup)) {
        // Any failure of SetupEventHandlers, including the request filter, is reported under this
        // stage name.
        CompleteAttempt(*attempt, setup, u"RegisterWebResourceRequested");
    } else {
        CompleteAttempt(*attempt, kOk, u"Complete");
    }
}

void WebViewHost::CompleteAttempt(AttemptState& attempt, HResult result,
                                  const std::u16string& stage) {
    attempt.result = result;
    attempt.stage = stage;
    attempt.done = true;
    // Waking the loop makes PumpOnce in RunAttemptLoop return and see done. It is skipped once the
    // parent is no longer a window.
    if (platform_.IsWindow(parentWindow)) platform_.WakeLoop(parentWindow);
}

void WebViewHost::RegisterBrowserProcessExitHandler() {
    browserExitHandlerRegistered = false;
    // A new flag for each environment keeps an exit event of an earlier environment from marking
    // this one. The handler holds its own reference, so it stays valid after the host is gone.
    browserExited = std::make_shared<bool>(false);
    if (!environment) return;
    auto flag = browserExited;
    browserExitToken = environment->AddBrowserProcessExited([flag] { *flag = true; });
    // A token of 0 is taken to mean the handler was not registered.
    browserExitHandlerRegistered = browserExitToken != 0;
}

void WebViewHost::Shutdown(int timeoutMs) {
    // Later calls do nothing until Initialize resets shutDown.
    if (shutDown) return;
    shutDown = true;

    // The process id is read before the view is dropped. It is 0 when there is no view.
    const std::uint32_t processId = webView ? webView->BrowserProcessId() : 0;
    if (controller) controller->Close();
    // A local reference keeps the environment alive so that the exit handler can still be removed
    // after the wait.
    const auto keptEnvironment = environment;
    webView.reset();
    controller.reset();
    environment.reset();
    sentFilterSettings_.reset();

    const bool waitForEvent = browserExitHandlerRegistered;
    // The wait happens when there is a process id or a registered exit event, and the timeout is
    // not 0. The predicate reports true only when the event was registered and has fired.
    if ((processId != 0 || waitForEvent) && timeoutMs != 0) {
        const auto flag = browserExited;
        platform_.WaitForBrowserExit(
            processId, [flag, waitForEvent] { return waitForEvent && *flag; }, timeoutMs);
    }
    if (browserExitHandlerRegistered && keptEnvironment)
        keptEnvironment->RemoveBrowserProcessExited(browserExitToken);
    browserExitHandlerRegistered = false;
}

void WebViewHost::NavigateToString(const std::u16string& html) {
    if (webView) webView->NavigateToString(html);
}

void WebViewHost::AddDocumentCreatedScript(const std::u16string& script) {
    if (webView) webView->AddScriptToExecuteOnDocumentCreated(script);
}

void WebViewHost::ApplyPageSettings() {
    if (!webView) return;
    PageSettings settings;
    settings.devToolsEnabled = false;
    settings.defaultContextMenusEnabled = false;
    settings.statusBarEnabled = false;
    settings.zoomControlEnabled = false;
    settings.browserAcceleratorKeysEnabled = false;
    settings.pdfToolbarFull = true;
    webView->ApplySettings(settings);
}

void WebViewHost::GoBack() {
    if (webView && webView->CanGoBack()) webView->GoBack();
}

void WebViewHost::Reload() {
    if (webView) webView->Reload();
}

void WebViewHost::Resize(int width, int height) {
    // Sizes of zero or below are ignored, and the view keeps its last bounds.
    if (controller && width > 0 && height > 0) controller->SetBounds({0, 0, width, height});
}

void WebViewHost::RefreshLayout() {
    // Nothing is done without a controller or parent handle, or while the parent is minimized.
    // Setting the current non-empty bounds again, then showing the view and reporting the
    // position, refreshes its layout.
    if (!controller || !parentWindow.handle || platform_.IsMinimized(parentWindow)) return;
    const Bounds bounds = controller->GetBounds();
    if (!bounds.IsEmpty()) controller->SetBounds(bounds);
    controller->SetVisible(true);
    controller->NotifyParentWindowPositionChanged();
}

void WebViewHost::SetVisible(bool visible) {
    if (controller) controller->SetVisible(visible);
}

void WebViewHost::NotifyParentWindowMoved() {
    if (controller) controller->NotifyParentWindowPositionChanged();
}

void WebViewHost::PostWebMessageAsJson(const std::u16string& json) {
    if (webView) webView->PostWebMessageAsJson(json);
}

void WebViewHost::PostWebMessageAsString(const std::u16string& text) {
    if (webView) webView->PostWebMessageAsString(text);
}

}  // namespace WebView
