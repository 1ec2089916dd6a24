#pragma once
// The browser engine port: the environment, controller and web-view calls that WebViewHost
// makes, their events and their asynchronous completions. WebKitGTK implements it on Linux,
// WebView2 on Windows, a fake in unit tests.
//
// Threading: every call and every callback happens on the UI thread. Completions of
// CreateEnvironment and CreateController are never run inside the call that starts them; they
// arrive later through the UI loop, so that the caller's nested loop decides the attempt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/hresult.h"
#include "host/request_filter.h"

namespace WebView {

// The native container the browser control is placed in: a GtkContainer* on Linux, an HWND on
// Windows. The host never looks inside it; only the platform does.
struct ParentWindow {
    void* handle = nullptr;
};

struct Bounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool IsEmpty() const { return left >= right || top >= bottom; }
};

struct Color {
    std::uint8_t a = 255;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Navigation failure kinds (COREWEBVIEW2_WEB_ERROR_STATUS numbering).
namespace web_error {
inline constexpr int kUnknown = 0;
inline constexpr int kCertificateIsInvalid = 5;
inline constexpr int kServerUnreachable = 6;
inline constexpr int kTimeout = 7;
inline constexpr int kConnectionAborted = 9;
inline constexpr int kCannotConnect = 12;
inline constexpr int kHostNameNotResolved = 13;
inline constexpr int kOperationCanceled = 14;
inline constexpr int kUnexpectedError = 16;
}  // namespace web_error

// Permission kinds and answers (COREWEBVIEW2_PERMISSION_KIND / _STATE numbering).
enum class PermissionKind : int { kUnknown = 0, kMicrophone = 1, kCamera = 2, kOther = 100 };
enum class PermissionState : int { kDefault = 0, kAllow = 1, kDeny = 2 };

// A web message as the page posted it: `text` is set when the page posted a string, `json` is
// always the message's JSON text.
struct WebMessage {
    std::optional<std::u16string> text;
    std::u16string json;
    // The address of the frame that posted it; empty for the top-level document.
    std::u16string frameUri;
};

// The top-level document a web view shows, as its response described it.
struct ShownDocument {
    std::u16string uri;
    std::string mimeType;  // as the server sent it; empty when unknown
};

// Outcome of a silent print (COREWEBVIEW2_PRINT_STATUS numbering).
enum class PrintStatus : int { kSucceeded = 0, kPrinterUnavailable = 1, kOtherError = 2 };

using PrintCompleted = std::function<void(HResult errorCode, PrintStatus status)>;

// The engine's own switches for the page (counterparts of the control's settings).
struct PageSettings {
    bool devToolsEnabled = true;
    bool defaultContextMenusEnabled = true;
    bool statusBarEnabled = true;
    bool zoomControlEnabled = true;
    bool browserAcceleratorKeysEnabled = true;
    bool pdfToolbarFull = true;  // the built-in PDF viewer shows its whole toolbar
};

// What the host does with the events of one web view. Every handler is optional. The engine
// calls them only for the top-level document where the event also exists for frames.
struct WebViewEventHandlers {
    // A top-level navigation is about to start; setting cancel stops it and the view stays on
    // its page. WebKitGTK tells the top frame apart from its frames only once the response is
    // in, so there it is asked then, before anything of the new document is shown; for an
    // address the request filter answered, the uri is still the address the page asked for.
    std::function<void(const std::u16string& uri, bool& cancel)> navigationStarting;
    std::function<void(const WebMessage& message)> webMessageReceived;
    // A top-level navigation ended; webErrorStatus is one of web_error when it failed.
    std::function<void(bool isSuccess, int webErrorStatus)> navigationCompleted;
    // A top-level navigation failed: the address it was for. Called just before
    // navigationCompleted reports the same failure.
    std::function<void(const std::u16string& uri, int webErrorStatus)> navigationFailed;
    // The process that rendered the page ended without being asked to (a crash, a kill, no
    // memory left) while it showed uri; the view shows nothing until something is loaded again.
    std::function<void(const std::u16string& uri)> pageProcessEnded;
    std::function<PermissionState(PermissionKind kind, const std::u16string& uri)>
        permissionRequested;
    // The page asked for a new window. The engine never opens one; the handler decides what
    // happens with the address.
    std::function<void(const std::u16string& uri)> newWindowRequested;
    // A server certificate failed validation; true cancels the request (the only answer the
    // host gives).
    std::function<bool(const std::u16string& uri)> serverCertificateErrorDetected;
};

// One browser control: the web view and its settings.
class BrowserWebView {
public:
    virtual ~BrowserWebView() = default;

    virtual void Navigate(const std::u16string& uri) = 0;
    // A GET navigation whose request carries the given headers.
    virtual HResult NavigateWithHeaders(const std::u16string& uri,
                                        const std::vector<HeaderPair>& headers) = 0;
    virtual void NavigateToString(const std::u16string& html) = 0;
    // Shows the page in place of the one that failed to load at failedUri, so that reloading
    // it tries failedUri again. Engines without that notion show it like NavigateToString.
    virtual void ShowErrorDocument(const std::u16string& html, const std::u16string& failedUri) {
        (void)failedUri;
        NavigateToString(html);
    }
    // The script runs at document start in every later document, in every frame.
    virtual HResult AddScriptToExecuteOnDocumentCreated(const std::u16string& script) = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual void Reload() = 0;
    virtual void ApplySettings(const PageSettings& settings) = 0;

    // Page messages: the page receives a `message` event whose data is the parsed JSON
    // (PostWebMessageAsJson) or the string (PostWebMessageAsString).
    virtual void PostWebMessageAsJson(const std::u16string& json) = 0;
    virtual void PostWebMessageAsString(const std::u16string& text) = 0;

    // Installs the host's handlers; called once per web view.
    virtual void SetEventHandlers(WebViewEventHandlers handlers) = 0;
    // Installs the request filter on every request of every frame and worker, with the data of
    // its decision; called again with fresh data whenever that data changes. Fails when the
    // engine cannot filter requests.
    virtual HResult SetRequestFilter(const RequestFilterSettings& settings) = 0;

    // Prints the current page to the named printer without any dialog. The completion runs
    // later on the UI thread, exactly once: a failing errorCode when the print could not run,
    // otherwise the print status.
    virtual void PrintToPrinter(
        const std::u16string& printerName,
        std::function<void(HResult errorCode, PrintStatus status)> completed) = 0;

    // The top-level document now shown; empty when nothing is.
    virtual ShownDocument CurrentDocument() { return {}; }
    // The bytes of the top-level document as it was loaded (through the request filter, so with
    // the request identity rules applied). The completion runs later on the UI thread, exactly
    // once; nullopt when the bytes cannot be had.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): the adapters keep the completion
    virtual void GetDocumentData(std::function<void(std::optional<std::string> bytes)> done) {
        done(std::nullopt);
    }
    // Prints the document at the address on its own, loaded apart from the page that holds it
    // (the same profile and request filter, none of the page scripts), to the named printer
    // without any dialog. Completion as for PrintToPrinter.
    virtual void PrintAddressToPrinter(const std::u16string& uri, const std::u16string& printerName,
                                       PrintCompleted completed) {
        (void)uri;
        PrintToPrinter(printerName, std::move(completed));
    }

    // The id of the process that renders this view, or 0 when none runs.
    virtual std::uint32_t BrowserProcessId() = 0;
};

// Places one browser control in its parent window.
class BrowserController {
public:
    virtual ~BrowserController() = default;

    // The web view of this controller; null when it cannot be had.
    virtual std::shared_ptr<BrowserWebView> CoreWebView() = 0;
    virtual void Close() = 0;
    virtual Bounds GetBounds() = 0;
    virtual void SetBounds(const Bounds& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void NotifyParentWindowPositionChanged() = 0;
    virtual void SetDefaultBackgroundColor(const Color& color) = 0;
    virtual void SetAllowExternalDrop(bool allow) = 0;
};

using ControllerCompleted =
    std::function<void(HResult result, std::shared_ptr<BrowserController> controller)>;

// The browser's processes and data for one user-data folder.
class BrowserEnvironment {
public:
    virtual ~BrowserEnvironment() = default;

    // Creates a controller inside the parent; the completion runs later through the UI loop.
    virtual HResult CreateController(ParentWindow parent, ControllerCompleted completed) = 0;
    // Registers the handler run when the browser's processes of this environment have ended.
    // Returns a token (non-zero) or 0 when the engine cannot report it.
    virtual std::uint64_t AddBrowserProcessExited(std::function<void()> handler) = 0;
    virtual void RemoveBrowserProcessExited(std::uint64_t token) = 0;
};

struct EnvironmentOptions {
    std::u16string browserFolder;  // empty: the installed runtime
    std::u16string userDataFolder;
    std::u16string additionalBrowserArguments;
    bool exclusiveUserDataFolderAccess = true;
};

using EnvironmentCompleted =
    std::function<void(HResult result, std::shared_ptr<BrowserEnvironment> environment)>;

enum class PumpOutcome { kDispatched, kQuit, kError };

struct PumpResult {
    PumpOutcome outcome = PumpOutcome::kDispatched;
    int exitCode = 0;     // kQuit: the exit code the quit carried
    HResult error = kOk;  // kError: what failed
};

// Everything around the control: runtime discovery, the process environment, the parent
// window, the UI loop and waiting for processes.
class BrowserPlatform {
public:
    virtual ~BrowserPlatform() = default;

    // Version of the runtime in browserFolder (empty folder: the installed runtime); nullopt
    // when the query fails.
    virtual std::optional<std::u16string> AvailableBrowserVersion(
        const std::u16string& browserFolder) = 0;
    // Starts creating an environment; the completion runs later through the UI loop. A failing
    // result means the call itself failed and no completion will run.
    virtual HResult CreateEnvironment(const EnvironmentOptions& options,
                                      EnvironmentCompleted completed) = 0;
    // Starts the engine's processes for these options ahead of time, so that they come up while
    // the program does other work; the next CreateEnvironment with the same browser and
    // user-data folders takes them over, other options get a fresh environment. Nothing shows
    // and nothing is reported; an engine that cannot start early does nothing.
    virtual void PrewarmEnvironment(const EnvironmentOptions& options) { (void)options; }

    virtual std::u16string ExecutableFolder() = 0;
    virtual bool IsDirectory(const std::u16string& path) = 0;
    virtual bool IsFile(const std::u16string& path) = 0;
    // Creates one folder level; kOk also when it exists. A failure gives its code.
    virtual HResult CreateFolder(const std::u16string& path) = 0;
    // Creates and at once removes a temporary file in the folder; a failure gives its code.
    virtual HResult WriteTestFile(const std::u16string& folder) = 0;
    virtual bool SetEnvironmentVariable(const std::u16string& name,
                                        const std::u16string& value) = 0;
    virtual std::uint32_t CurrentProcessId() = 0;
    virtual std::uint64_t TickCount64() = 0;
    virtual void SleepMs(int milliseconds) = 0;
    // How long the host pauses between the environment and the controller of an attempt, in
    // milliseconds: the Windows control asks for a short pause there; engines that do not need
    // one say 0, so that nothing waits on the UI thread for no purpose.
    virtual int ControllerCreationPauseMs() = 0;

    // Whether the system has a network beyond this machine (a route out); engines that cannot
    // tell say true.
    virtual bool NetworkAvailable() { return true; }

    virtual bool IsWindow(ParentWindow parent) = 0;
    virtual bool IsMinimized(ParentWindow parent) = 0;
    virtual Bounds ClientRect(ParentWindow parent) = 0;

    // Waits for the next event of the UI loop and dispatches it (GetMessage + Dispatch).
    virtual PumpResult PumpOnce() = 0;
    // Asks the UI loop to end with the exit code (PostQuitMessage).
    virtual void PostQuit(int exitCode) = 0;
    // Wakes a waiting PumpOnce (a WM_NULL to the parent).
    virtual void WakeLoop(ParentWindow parent) = 0;

    // Waits up to timeoutMs for the process (0: none) to end or for exited() to become true,
    // while UI events keep being dispatched.
    virtual void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                                    int timeoutMs) = 0;
};

// The platform of this target (WebKitGTK on Linux); provided by the target's adapter.
BrowserPlatform& DefaultBrowserPlatform();

}  // namespace WebView
