/*
 * World holds the state a test shares with every fake: the dispatcher, the log, the per-attempt
 * scripted HRESULTs, the flags that choose which newer interfaces objects offer, and the exit
 * handlers. Every fake derives from Fake over a generated stub and keeps the World by reference
 * from construction on. The loader functions find the World through CurrentWorld, so a test sets
 * it first; the objects they create pass it on, from environment to controller to web view to
 * requests and headers. Public fields on each fake are what a test reads back after driving the
 * adapter and draining the dispatcher.
 */
#pragma once
// Fake COM objects of the WebView2 control for the adapter's tests: environment, controller,
// web view, requests and print settings. They implement the SDK header's interfaces (every
// method they do not use answers E_NOTIMPL through the generated stubs), record what the
// adapter asks of them in one shared log, and deliver completions later through the thread's
// message loop, as the real control does.

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/com_ptr_win.h"
#include "webview2_stubs.h"

namespace fake {

using WebView::ComPtr;

// Shared helpers: ASCII narrowing for the log, wide copies that accept null, and CoTaskMem strings
// for out parameters.
std::string Narrow(const wchar_t* text);
std::wstring WideCopy(const wchar_t* text);
LPWSTR CoString(const std::wstring& text);

// Runs queued work from the thread's message loop (a message-only window that is also the
// browser's parent in the tests).
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();
    HWND Window() const { return window_; }
    // Queues work and posts one message for it; nothing runs until messages are pumped, for
    // example by Drain.
    void Post(std::function<void()> work);
    // Runs the loop until nothing is queued (bounded).
    void Drain();

private:
    // Static because it is the window procedure; it reaches the instance through the window's user
    // data.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    // First in, first out: Procedure always takes the front item.
    std::deque<std::function<void()>> queue_;
};

// What the fakes share: the log and the scripted answers of a test.
struct World {
    // Declared first, so it is constructed before and destroyed after the other members;
    // destroying the World destroys its queue and any work not yet run.
    Dispatcher dispatcher;
    std::vector<std::string> log;  // calls and final releases, in order

    // Scripted outcomes, one per attempt (missing entries: success).
    std::vector<HRESULT> environmentCallResults;
    // environmentCallResults is the loader's synchronous return. This one is the HRESULT given to
    // the completion handler, with a null environment when it is a failure.
    std::vector<HRESULT> environmentCallbackResults;
    // Delivered to the controller completion handler; a failure also fires every exit handler.
    std::vector<HRESULT> controllerCallbackResults;
    // Set to an empty optional to make AvailableVersion report that no runtime is installed.
    std::optional<std::wstring> installedVersion = L"120.0.2210.91";

    // What the adapter asked for.
    struct EnvironmentRequest {
        // Null arguments are stored as empty strings.
        std::wstring browserFolder;
        std::wstring userDataFolder;
        std::wstring arguments;
        std::wstring targetVersion;
        // Empty when the options did not offer the second options interface or when its getter
        // failed.
        std::optional<BOOL> exclusiveAccess;
    };
    // One entry per CreateEnvironment call, including calls scripted to fail.
    std::vector<EnvironmentRequest> environmentRequests;
    // Next attempt index for each script. The counters only grow, so a test's second try reads the
    // second entry.
    int environmentAttempt = 0;
    int controllerAttempt = 0;

    // Interfaces the objects offer beyond their first version.
    bool environmentHasPrint = true;       // ICoreWebView2Environment6
    // Read when an object is constructed, so changing a flag affects only objects made afterwards.
    bool printSettingsHavePrinter = true;  // ICoreWebView2PrintSettings2
    bool webViewHasPrint = true;           // ICoreWebView2_16

    // Set by each new FakeWebView; holds no reference.
    class FakeWebView* lastWebView = nullptr;
    // The browser process ends once its controller closes; these learn of it.
    std::vector<ComPtr<ICoreWebView2BrowserProcessExitedEventHandler>> exitHandlers;
};

// The world the loader functions below use (they are plain function pointers).
World*& CurrentWorld();
// Both loader functions dereference CurrentWorld without a null check.
HRESULT STDAPICALLTYPE CreateEnvironment(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);
HRESULT STDAPICALLTYPE AvailableVersion(PCWSTR browserFolder, LPWSTR* version);

// Reference counting and QueryInterface for a fake; the final release is logged by name.
template <typename Stub>
class Fake : public Stub {
public:
    // iids lists the interfaces beyond IUnknown that this object answers to; name is what the
    // final release logs.
    Fake(World& world, std::string name, std::vector<const IID*> iids)
        : world_(world), name_(std::move(name)), iids_(std::move(iids)) {}
    virtual ~Fake() = default;

    // Every offered IID gives the same Stub pointer plus one added reference. An unknown IID gives
    // E_NOINTERFACE with *object null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        bool offered = IsEqualIID(riid, IID_IUnknown);
        for (const IID* iid : iids_) offered = offered || IsEqualIID(riid, *iid);
        if (!offered) return E_NOINTERFACE;
        *object = static_cast<Stub*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // At zero the log gets "released <name>" before the object deletes itself, so tests can check
    // which objects were freed and in what order.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            world_.log.push_back("released " + name_);
            delete this;
        }
        return left;
    }

protected:
    // The World must outlive every fake that holds it.
    World& world_;
    std::string name_;
    std::vector<const IID*> iids_;
    // Starts at one: the creator owns that reference and either hands it straight to a caller's
    // out parameter or adopts it with Attach, without AddRef.
    ULONG references_ = 1;
};

class FakeHeaderIterator final : public Fake<stub::ICoreWebView2HttpHeadersCollectionIterator> {
public:
    FakeHeaderIterator(World& world, std::vector<std::pair<std::string, std::string>> headers);
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) override;

private:
    std::vector<std::pair<std::string, std::string>> headers_;
    // Index into headers_; equal to its size means the end.
    std::size_t at_ = 0;
};

class FakeHeaders final : public Fake<stub::ICoreWebView2HttpRequestHeaders> {
public:
    explicit FakeHeaders(World& world);
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
    std::vector<std::pair<std::string, std::string>> present;  // what the request carried
    // Every SetHeader call in order, duplicates included; it does not feed present.
    std::vector<std::pair<std::string, std::string>> set;
    // Names passed to RemoveHeader, in order, whether or not they were present.
    std::vector<std::string> removed;
};

class FakeRequest final : public Fake<stub::ICoreWebView2WebResourceRequest> {
public:
    FakeRequest(World& world, std::wstring uri);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;
    std::wstring uri;
    // Set only by CreateWebResourceRequest; empty for requests built through FakeRequestArgs.
    std::wstring method;
    // The same headers object for the request's whole life.
    ComPtr<FakeHeaders> headers;
};

class FakeResponse final : public Fake<stub::ICoreWebView2WebResourceResponse> {
public:
    FakeResponse(World& world, int status, std::wstring reason, std::wstring headers);
    int status;
    std::wstring reason;
    // The headers string as passed to CreateWebResourceResponse, not split into lines.
    std::wstring headerLines;
};

class FakeRequestArgs final : public Fake<stub::ICoreWebView2WebResourceRequestedEventArgs> {
public:
    FakeRequestArgs(World& world, std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
    ComPtr<FakeRequest> request;
    // Empty until put_Response receives a FakeResponse.
    ComPtr<FakeResponse> response;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

class FakeNewWindowArgs final : public Fake<stub::ICoreWebView2NewWindowRequestedEventArgs> {
public:
    FakeNewWindowArgs(World& world, std::wstring uri);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    std::wstring uri;
    // FALSE until put_Handled is called.
    BOOL handled = FALSE;
};

// Implements the newer stub, but QueryInterface offers ICoreWebView2PrintSettings2 only when
// printSettingsHavePrinter was set.
class FakePrintSettings final : public Fake<stub::ICoreWebView2PrintSettings2> {
public:
    explicit FakePrintSettings(World& world);
    HRESULT STDMETHODCALLTYPE put_PrinterName(LPCWSTR value) override;
    std::wstring printerName;
};

// QueryInterface offers the versions from WebViewInterfaces, and ICoreWebView2_16 only when
// webViewHasPrint is set.
class FakeWebView final : public Fake<stub::ICoreWebView2_22> {
public:
    explicit FakeWebView(World& world);

    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
        ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
        EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE
    NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
    HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings* settings,
                                    ICoreWebView2PrintCompletedHandler* handler) override;

    std::vector<std::string> registrations;  // handler and filter registrations, in order
    // Document scripts in the order added; each one also adds "DocumentScript" to registrations.
    std::vector<std::wstring> scripts;
    std::vector<std::wstring> navigations;  // plain navigations
    // Requests given to NavigateWithWebResourceRequest; an entry is empty when the request was not
    // a FakeRequest.
    std::vector<ComPtr<FakeRequest>> requestNavigations;
    std::vector<std::wstring> postedJson;
    // Printer name of the last Print call made with FakePrintSettings.
    std::wstring printedTo;

    // Handlers kept in public fields so tests can reach them; each is empty until the matching
    // add_ call.
    ComPtr<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
    ComPtr<ICoreWebView2PrintCompletedHandler> printCompleted;

private:
    // Holds the other registered handlers for the web view's life.
    std::vector<ComPtr<IUnknown>> otherHandlers_;
};

class FakeController final : public Fake<stub::ICoreWebView2Controller4> {
public:
    explicit FakeController(World& world);
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override;
    // Empty until the adapter sets them, so a test can tell a value that was never set from any
    // value.
    std::optional<COREWEBVIEW2_COLOR> background;
    std::optional<BOOL> externalDrop;
};

// QueryInterface offers ICoreWebView2Environment6 only when environmentHasPrint was set at
// construction.
class FakeEnvironment final : public Fake<stub::ICoreWebView2Environment6> {
public:
    explicit FakeEnvironment(World& world);
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* content, LPCWSTR headers,
                             ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE
    add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings** settings) override;
};

}  // namespace fake
