/*
 * Implements the fake WebView2 objects and the two loader entry points. CreateEnvironment and
 * FakeEnvironment::CreateCoreWebView2Controller each read a per-attempt scripted HRESULT from the
 * current World and record the request. They then queue the completion on the World's Dispatcher,
 * so the adapter sees it only when the test pumps messages, as with Drain. Each object created
 * later (controller, web view, requests, headers, print settings) holds the same World and appends
 * to its log or to its own public fields that tests read back. Process-exit handlers live in the
 * World, so both a failed controller creation and Close can call them.
 */
#include "fake_webview2.h"

namespace fake {

// Keeps each UTF-16 unit below 128 as its byte and replaces any other unit with '?', one char per
// unit; a null pointer gives an empty string. For example L"aé" becomes "a?".
std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; text && *text; ++text) narrow.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return narrow;
}

// Turns a null pointer into an empty string, so optional arguments from the adapter can be stored
// without a check.
std::wstring WideCopy(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring();
}

// Returns a CoTaskMemAlloc copy that includes the terminating zero, which the receiver frees with
// CoTaskMemFree as WebView2 getters require; when allocation fails nothing is copied and null is
// returned.
LPWSTR CoString(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

namespace {

// Private message that tells Procedure to run one queued work item.
constexpr UINT kRunWork = WM_APP + 1;
const wchar_t kDispatcherClass[] = L"PelnorTestDispatcher";

// Looks up the scripted answer for an attempt and falls back when the test scripted fewer entries.
// With script {E_FAIL} and otherwise S_OK, attempt 0 gives E_FAIL and attempt 1 gives S_OK.
template <typename T>
T Scripted(const std::vector<T>& script, int index, T otherwise) {
    return index < static_cast<int>(script.size()) ? script[index] : otherwise;
}

}  // namespace

// Creates a message-only window (parent HWND_MESSAGE) and stores this in its user data so the
// static Procedure can find the queue.
Dispatcher::Dispatcher() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Dispatcher::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kDispatcherClass;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Clears the user data before destroying the window, so Procedure, if it still runs for this
// window, finds no instance and runs no work.
Dispatcher::~Dispatcher() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

// Posts one message per work item; Procedure pops one item per message, so items run in the order
// they were posted.
void Dispatcher::Post(std::function<void()> work) {
    queue_.push_back(std::move(work));
    PostMessageW(window_, kRunWork, 0, 0);
}

void Dispatcher::Drain() {
    MSG message{};
    // Pumps every message of the thread, not only this window's, and stops after 1000 so work that
    // keeps posting more work cannot spin forever. Work posted by a running item is picked up in
    // the same Drain while under the limit.
    for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK Dispatcher::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunWork) {
        auto* self = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && !self->queue_.empty()) {
            // Moving the item out and popping it before calling it lets the work call Post itself
            // without disturbing the item being run.
            auto work = std::move(self->queue_.front());
            self->queue_.pop_front();
            work();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Function-local static, so the pointer starts null; tests must point it at their World before the
// adapter calls CreateEnvironment or AvailableVersion, which dereference it without a check.
World*& CurrentWorld() {
    static World* world = nullptr;
    return world;
}

HRESULT STDAPICALLTYPE CreateEnvironment(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
    World& world = *CurrentWorld();
    // Post-increment: the first call uses index 0 in the scripts, the second index 1, and so on.
    const int attempt = world.environmentAttempt++;
    World::EnvironmentRequest request;
    request.browserFolder = WideCopy(browserFolder);
    request.userDataFolder = WideCopy(userDataFolder);
    if (options) {
        LPWSTR text = nullptr;
        // Each string the options return is CoTaskMem memory and is freed once copied; a failing
        // getter leaves the field empty.
        if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text))) {
            request.arguments = WideCopy(text);
            CoTaskMemFree(text);
        }
        if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text))) {
            request.targetVersion = WideCopy(text);
            CoTaskMemFree(text);
        }
        ICoreWebView2EnvironmentOptions2* options2 = nullptr;
        // The exclusive-access flag lives on the second options interface; when the options object
        // does not offer it, exclusiveAccess stays an empty optional.
        if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2,
                                              reinterpret_cast<void**>(&options2)))) {
            BOOL exclusive = FALSE;
            if (SUCCEEDED(options2->get_ExclusiveUserDataFolderAccess(&exclusive)))
                request.exclusiveAccess = exclusive;
            options2->Release();
        }
    }
    // The request is recorded before the scripted result is looked at, so failing attempts appear
    // in environmentRequests too.
    world.environmentRequests.push_back(request);

    // A scripted failure here is the loader's synchronous return, and the completion handler is
    // never queued.
    const HRESULT called = Scripted(world.environmentCallResults, attempt, S_OK);
    if (FAILED(called)) return called;
    // A scripted failure here is delivered later to the completion handler with a null
    // environment, while the call itself returns S_OK.
    const HRESULT result = Scripted(world.environmentCallbackResults, attempt, S_OK);
    // Holding the handler in a ComPtr captured by the lambda keeps it usable after this call
    // returns.
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(completed);
    // Captures the World by reference, so the World must still exist when the work runs; this
    // holds because the queue belongs to the World's own dispatcher.
    world.dispatcher.Post([&world, handler, result] {
        if (FAILED(result)) {
            handler->Invoke(result, nullptr);
            return;
        }
        // The new environment starts with one reference, which Attach hands to the ComPtr; the
        // handler has to take its own reference to keep the environment past this lambda.
        auto environment = ComPtr<FakeEnvironment>::Attach(new FakeEnvironment(world));
        handler->Invoke(result, environment.Get());
    });
    return S_OK;
}

HRESULT STDAPICALLTYPE AvailableVersion(PCWSTR browserFolder, LPWSTR* version) {
    World& world = *CurrentWorld();
    *version = nullptr;
    // Only the query for the default install (null browser folder) is answered. Any given folder,
    // or a World whose installedVersion is empty, reports ERROR_FILE_NOT_FOUND with *version left
    // null.
    if (browserFolder || !world.installedVersion) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *version = CoString(*world.installedVersion);
    return S_OK;
}

FakeHeaders::FakeHeaders(World& world)
    : Fake(world, "headers", {&IID_ICoreWebView2HttpRequestHeaders}) {}

// Records the call only; setting a header does not change present, which is what the iterator
// reads.
HRESULT FakeHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
    set.emplace_back(Narrow(name), Narrow(value));
    return S_OK;
}

HRESULT FakeHeaders::RemoveHeader(LPCWSTR name) {
    removed.push_back(Narrow(name));
    // Removes every entry of present with exactly this name (case-sensitive, after narrowing), so
    // a removed header no longer shows up in later iterators.
    std::erase_if(present, [&](const auto& header) { return header.first == Narrow(name); });
    return S_OK;
}

HRESULT FakeHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
    *out = new FakeHeaderIterator(world_, present);
    return S_OK;
}

FakeHeaderIterator::FakeHeaderIterator(World& world,
                                       std::vector<std::pair<std::string, std::string>> headers)
    : Fake(world, "header iterator", {&IID_ICoreWebView2HttpHeadersCollectionIterator}),
      headers_(std::move(headers)) {}

HRESULT FakeHeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
    // Past the end there is no header to give, so the call returns E_FAIL and leaves the out
    // parameters untouched.
    if (at_ >= headers_.size()) return E_FAIL;
    const auto& [headerName, headerValue] = headers_[at_];
    *name = CoString(std::wstring(headerName.begin(), headerName.end()));
    *value = CoString(std::wstring(headerValue.begin(), headerValue.end()));
    return S_OK;
}

HRESULT FakeHeaderIterator::get_HasCurrentHeader(BOOL* has) {
    *has = at_ < headers_.size();
    return S_OK;
}

HRESULT FakeHeaderIterator::MoveNext(BOOL* hasNext) {
    // Stops at the end instead of moving past it. With two headers, the first call moves to 1 and
    // answers TRUE and the second moves to 2 and answers FALSE; later calls stay at 2 and answer
    // FALSE.
    if (at_ < headers_.size()) ++at_;
    *hasNext = at_ < headers_.size();
    return S_OK;
}

// Each request owns one headers object for its whole life, created together with the request.
FakeRequest::FakeRequest(World& world, std::wstring address)
    : Fake(world, "request", {&IID_ICoreWebView2WebResourceRequest}),
      uri(std::move(address)),
      headers(ComPtr<FakeHeaders>::Attach(new FakeHeaders(world))) {}

HRESULT FakeRequest::get_Uri(LPWSTR* out) {
    *out = CoString(uri);
    return S_OK;
}

HRESULT FakeRequest::get_Headers(ICoreWebView2HttpRequestHeaders** out) {
    // AddRef before handing the pointer out, so the caller's Release balances it and the request
    // keeps its own reference. Every call returns the same object, so SetHeader and RemoveHeader
    // calls made through it accumulate.
    headers->AddRef();
    *out = headers.Get();
    return S_OK;
}

FakeResponse::FakeResponse(World& world, int code, std::wstring phrase, std::wstring lines)
    : Fake(world, "response", {&IID_ICoreWebView2WebResourceResponse}),
      status(code),
      reason(std::move(phrase)),
      headerLines(std::move(lines)) {}

// Wraps a new FakeRequest for uri, which the args keep and hand out from get_Request.
FakeRequestArgs::FakeRequestArgs(World& world, std::wstring uri,
                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
    : Fake(world, "request args", {&IID_ICoreWebView2WebResourceRequestedEventArgs}),
      request(ComPtr<FakeRequest>::Attach(new FakeRequest(world, std::move(uri)))),
      context(resourceContext) {}

HRESULT FakeRequestArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
    // Same pattern as get_Headers: one added reference per call, which the caller releases.
    request->AddRef();
    *out = request.Get();
    return S_OK;
}

HRESULT FakeRequestArgs::put_Response(ICoreWebView2WebResourceResponse* given) {
    // Only a FakeResponse is kept. dynamic_cast turns any other response, and null, into an empty
    // ComPtr, so tests can read status, reason and headerLines directly.
    response = ComPtr<FakeResponse>(dynamic_cast<FakeResponse*>(given));
    return S_OK;
}

HRESULT FakeRequestArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
    *out = context;
    return S_OK;
}

FakeNewWindowArgs::FakeNewWindowArgs(World& world, std::wstring address)
    : Fake(world, "new window args", {&IID_ICoreWebView2NewWindowRequestedEventArgs}),
      uri(std::move(address)) {}

HRESULT FakeNewWindowArgs::get_Uri(LPWSTR* out) {
    *out = CoString(uri);
    return S_OK;
}

// Stored so a test can see whether the handler marked the request handled.
HRESULT FakeNewWindowArgs::put_Handled(BOOL value) {
    handled = value;
    return S_OK;
}

// ICoreWebView2PrintSettings2 is offered through QueryInterface only when the World's flag is set
// at construction, so a test can make the adapter find no printer-name support. The method itself
// is present either way.
FakePrintSettings::FakePrintSettings(World& world)
    : Fake(world, "print settings",
           world.printSettingsHavePrinter
               ? std::vector<const IID*>{&IID_ICoreWebView2PrintSettings,
                                         &IID_ICoreWebView2PrintSettings2}
               : std::vector<const IID*>{&IID_ICoreWebView2PrintSettings}) {}

HRESULT FakePrintSettings::put_PrinterName(LPCWSTR value) {
    printerName = WideCopy(value);
    return S_OK;
}

namespace {

// ICoreWebView2_16, which carries Print, is listed only when withPrint is true; otherwise
// QueryInterface for it fails.
std::vector<const IID*> WebViewInterfaces(bool withPrint) {
    std::vector<const IID*> iids = {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_14,
                                    &IID_ICoreWebView2_22};
    if (withPrint) iids.push_back(&IID_ICoreWebView2_16);
    return iids;
}

// Stores a handler the web view keeps for its life.
template <typename Handler>
HRESULT Keep(std::vector<std::string>& registrations, const char* name, ComPtr<Handler>& slot,
             Handler* handler, EventRegistrationToken* token) {
    // The token value is the number of registrations after this one, counting filters and document
    // scripts too. After one filter, registering NavigationStarting gives token 2.
    registrations.push_back(name);
    slot = ComPtr<Handler>(handler);
    token->value = static_cast<INT64>(registrations.size());
    return S_OK;
}

}  // namespace

// Each new web view replaces lastWebView, which is a plain pointer and keeps no reference.
FakeWebView::FakeWebView(World& world)
    : Fake(world, "web view", WebViewInterfaces(world.webViewHasPrint)) {
    world.lastWebView = this;
}

HRESULT FakeWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
    return Keep(registrations, "NavigationStarting", navigationStarting, handler, token);
}

HRESULT FakeWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                            EventRegistrationToken* token) {
    // These handlers are held only for the web view's life; stored as IUnknown in otherHandlers_,
    // they have no public field a test could invoke.
    ComPtr<ICoreWebView2WebMessageReceivedEventHandler> slot;
    Keep(registrations, "WebMessageReceived", slot, handler, token);
    otherHandlers_.push_back(ComPtr<IUnknown>(slot.Get()));
    return S_OK;
}

HRESULT FakeWebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                             EventRegistrationToken* token) {
    ComPtr<ICoreWebView2NavigationCompletedEventHandler> slot;
    Keep(registrations, "NavigationCompleted", slot, handler, token);
    otherHandlers_.push_back(ComPtr<IUnknown>(slot.Get()));
    return S_OK;
}

HRESULT FakeWebView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                             EventRegistrationToken* token) {
    ComPtr<ICoreWebView2PermissionRequestedEventHandler> slot;
    Keep(registrations, "PermissionRequested", slot, handler, token);
    otherHandlers_.push_back(ComPtr<IUnknown>(slot.Get()));
    return S_OK;
}

HRESULT FakeWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                            EventRegistrationToken* token) {
    return Keep(registrations, "NewWindowRequested", newWindowRequested, handler, token);
}

HRESULT FakeWebView::add_ServerCertificateErrorDetected(
    ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
    EventRegistrationToken* token) {
    ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventHandler> slot;
    Keep(registrations, "ServerCertificateErrorDetected", slot, handler, token);
    otherHandlers_.push_back(ComPtr<IUnknown>(slot.Get()));
    return S_OK;
}

HRESULT FakeWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) {
    return Keep(registrations, "WebResourceRequested", webResourceRequested, handler, token);
}

HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    // Recorded as text in the same list as handler registrations, so a test can check their
    // relative order. A null uri narrows to empty and the context is written as its number: uri
    // L"*" with context 0 gives "Filter * context 0".
    registrations.push_back("Filter " + Narrow(uri) + " context " + std::to_string(context));
    return S_OK;
}

HRESULT FakeWebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    // Same text as the plain filter, with the source kinds appended as an unsigned number after "
    // kinds ".
    registrations.push_back("Filter " + Narrow(uri) + " context " + std::to_string(context) +
                            " kinds " + std::to_string(static_cast<unsigned>(kinds)));
    return S_OK;
}

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) {
    // The completion handler is ignored and never invoked.
    registrations.push_back("DocumentScript");
    scripts.push_back(WideCopy(script));
    return S_OK;
}

HRESULT FakeWebView::Navigate(LPCWSTR uri) {
    navigations.push_back(WideCopy(uri));
    return S_OK;
}

HRESULT FakeWebView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) {
    // Only a FakeRequest is kept intact; any other request is stored as an empty ComPtr.
    requestNavigations.push_back(ComPtr<FakeRequest>(dynamic_cast<FakeRequest*>(request)));
    return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
    postedJson.push_back(WideCopy(json));
    return S_OK;
}

HRESULT FakeWebView::get_BrowserProcessId(UINT32* id) {
    *id = 0;
    return S_OK;
}

HRESULT FakeWebView::Print(ICoreWebView2PrintSettings* settings,
                           ICoreWebView2PrintCompletedHandler* handler) {
    // printedTo changes only for a FakePrintSettings, and other settings leave the previous value.
    // Nothing here invokes the completion handler; it stays in printCompleted.
    if (auto* fakeSettings = dynamic_cast<FakePrintSettings*>(settings))
        printedTo = fakeSettings->printerName;
    printCompleted = ComPtr<ICoreWebView2PrintCompletedHandler>(handler);
    return S_OK;
}

FakeController::FakeController(World& world)
    : Fake(world, "controller",
           {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
            &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4}) {}

// Every call builds a new web view, which also becomes the World's lastWebView.
HRESULT FakeController::get_CoreWebView2(ICoreWebView2** view) {
    // Handed over with its only reference: the adapter's hold decides when it goes.
    *view = new FakeWebView(world_);
    return S_OK;
}

HRESULT FakeController::Close() {
    world_.log.push_back("controller Close");
    // The exit handlers are copied now rather than when the work runs, so handlers removed before
    // the dispatcher runs are still told of the exit. Each one is invoked with null sender and
    // args.
    world_.dispatcher.Post([handlers = world_.exitHandlers] {
        for (const auto& handler : handlers) handler->Invoke(nullptr, nullptr);
    });
    return S_OK;
}

// The bounds themselves are dropped; only the call is logged.
HRESULT FakeController::put_Bounds(RECT) {
    world_.log.push_back("controller bounds");
    return S_OK;
}

// Kept in an optional so a test can tell a value that was never set from any value that was.
HRESULT FakeController::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    background = color;
    return S_OK;
}

HRESULT FakeController::put_AllowExternalDrop(BOOL allow) {
    externalDrop = allow;
    return S_OK;
}

namespace {

std::vector<const IID*> EnvironmentInterfaces(bool withPrint) {
    std::vector<const IID*> iids = {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                                    &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                                    &IID_ICoreWebView2Environment5};
    if (withPrint) iids.push_back(&IID_ICoreWebView2Environment6);
    return iids;
}

}  // namespace

FakeEnvironment::FakeEnvironment(World& world)
    : Fake(world, "environment", EnvironmentInterfaces(world.environmentHasPrint)) {}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
    // Uses the same attempt indexing as CreateEnvironment, counted separately in
    // controllerAttempt. There is no synchronous failure here, only the one delivered to the
    // handler, and the parent window is ignored.
    const int attempt = world_.controllerAttempt++;
    const HRESULT result = Scripted(world_.controllerCallbackResults, attempt, S_OK);
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(completed);
    // A local reference lets the lambda capture the World itself rather than this, so the queued
    // work does not need the environment to still exist when it runs.
    World& world = world_;
    world_.dispatcher.Post([&world, handler, result] {
        if (FAILED(result)) {
            handler->Invoke(result, nullptr);
            // Without a controller the browser process has nothing left to show, and ends.
            for (const auto& exited : world.exitHandlers) exited->Invoke(nullptr, nullptr);
            return;
        }
        // As with the environment, Attach adopts the controller's first reference, which is
        // dropped after Invoke unless the handler keeps one.
        auto controller = ComPtr<FakeController>::Attach(new FakeController(world));
        handler->Invoke(result, controller.Get());
    });
    return S_OK;
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                   LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** response) {
    // A non-null content stream is refused with E_INVALIDARG and *response is not written.
    if (content) return E_INVALIDARG;
    *response = new FakeResponse(world_, status, WideCopy(reason), WideCopy(headers));
    return S_OK;
}

HRESULT FakeEnvironment::CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream*, LPCWSTR,
                                                  ICoreWebView2WebResourceRequest** out) {
    // The content and headers arguments are ignored and only uri and method are kept; the
    // request's single reference goes to the caller.
    auto* request = new FakeRequest(world_, WideCopy(uri));
    request->method = WideCopy(method);
    *out = request;
    return S_OK;
}

HRESULT FakeEnvironment::add_BrowserProcessExited(
    ICoreWebView2BrowserProcessExitedEventHandler* handler, EventRegistrationToken* token) {
    // Handlers live in the World rather than the environment, so a failed controller creation and
    // Close can reach them.
    world_.exitHandlers.emplace_back(handler);
    // Every registration gets the same token value, 41.
    token->value = 41;
    return S_OK;
}

HRESULT FakeEnvironment::remove_BrowserProcessExited(EventRegistrationToken token) {
    world_.log.push_back("remove BrowserProcessExited " + std::to_string(token.value));
    // Clears every exit handler whatever token is passed; the token only appears in the log line.
    world_.exitHandlers.clear();
    return S_OK;
}

HRESULT FakeEnvironment::CreatePrintSettings(ICoreWebView2PrintSettings** settings) {
    *settings = new FakePrintSettings(world_);
    return S_OK;
}

}  // namespace fake
