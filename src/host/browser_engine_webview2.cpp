// The environment, controller and web view of the engine port on the WebView2 control.

#include "host/browser_engine_webview2.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/com_handler_win.h"
#include "host/print_results.h"
#include "util/text.h"

namespace WebView {

namespace {

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string FromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// Takes a string the control allocated, and frees it.
std::u16string TakeString(LPWSTR text) {
    std::u16string taken = FromWide(text);
    if (text) CoTaskMemFree(text);
    return taken;
}

std::u16string WideFromUtf8(const std::string& text) {
    return FromUtf8(text);
}

// Answers a request with an empty text/plain response of the given status.
void Answer(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
            int status, const std::string& reason) {
    // Without an environment no response object can be built, so nothing is set on the args and
    // the request keeps its normal course. The response has no body (null content stream), and its
    // only header is the single Content-Type line built below.
    if (!environment) return;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const std::u16string reasonText = WideFromUtf8(reason);
    // The control takes all response headers as one CRLF-separated string, so a single header
    // needs no separator.
    const std::u16string headerLine = u"Content-Type: " + WideFromUtf8(kPlainAnswerContentType);
    if (FAILED(environment->CreateWebResourceResponse(nullptr, status, Wide(reasonText),
                                                      Wide(headerLine), response.Put())) ||
        !response)
        return;
    // Setting a response on the args makes the control use it instead of fetching the address.
    args->put_Response(response.Get());
}

// Removes every identity or secret header the request carries.
void StripIdentity(ICoreWebView2HttpRequestHeaders* headers) {
    // The header names to drop are gathered during the walk and removed only after it ends, so the
    // collection is never changed while the iterator is still moving over it.
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (FAILED(headers->GetIterator(iterator.Put())) || !iterator) return;
    std::vector<std::u16string> names;
    BOOL hasCurrent = FALSE;
    // Bounded: a request has few headers, and a broken iterator must not spin.
    for (int i = 0;
         i < 1000 && SUCCEEDED(iterator->get_HasCurrentHeader(&hasCurrent)) && hasCurrent; ++i) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
            std::u16string headerName = TakeString(name);
            // The value is not needed; it is taken only so that its control-allocated memory is
            // freed.
            TakeString(value);
            if (IsIdentityOrSecretHeaderName(ToUtf8(headerName)))
                names.push_back(std::move(headerName));
        }
        BOOL hasNext = FALSE;
        // A failed or final MoveNext ends the walk; the loop bound only guards against an iterator
        // that keeps reporting a current header.
        if (FAILED(iterator->MoveNext(&hasNext)) || !hasNext) break;
    }
    // Each collected name is removed once; a name listed twice is removed twice.
    for (const auto& name : names) headers->RemoveHeader(Wide(name));
}

// Applies the pairs in order and stops at the first failing SetHeader, returning its code; the
// headers set before it stay on the request. An empty list returns S_OK with nothing changed.
HRESULT SetHeaders(ICoreWebView2HttpRequestHeaders* headers, const std::vector<HeaderPair>& pairs) {
    for (const auto& pair : pairs) {
        const HRESULT set =
            headers->SetHeader(Wide(WideFromUtf8(pair.name)), Wide(WideFromUtf8(pair.value)));
        if (FAILED(set)) return set;
    }
    return S_OK;
}

// What the web view's COM handlers share: the host's handlers and the filter's data. The
// handlers hold this, never the web view itself (the web view holds them).
struct ViewState {
    // Host callbacks; each event handler below reads the current value when it fires, so replacing
    // them takes effect without registering again.
    WebViewEventHandlers handlers;
    // Read by OnWebResourceRequested on every request; SetRequestFilter replaces it.
    RequestFilterSettings filter;
    // Needed to build responses (Answer), navigation requests and print settings, which the
    // control creates only through the environment.
    ComPtr<ICoreWebView2Environment> environment;
};

// Called for every request that matches the filters added by AddRequestFilters. E_POINTER and
// E_FAIL are returned only when the args, request or headers cannot be had; every other path
// returns S_OK.
HRESULT OnWebResourceRequested(const ViewState& state,
                               ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (!args) return E_POINTER;
    ComPtr<ICoreWebView2WebResourceRequest> request;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(args->get_Request(request.Put())) || !request ||
        FAILED(request->get_Headers(headers.Put())) || !headers)
        return E_FAIL;
    LPWSTR rawUri = nullptr;
    // A request whose address cannot be read is left as it is, without any filtering.
    if (FAILED(request->get_Uri(&rawUri)) || !rawUri) return S_OK;
    const std::u16string uri = TakeString(rawUri);

    // If the context cannot be read the request counts as not a document, since the default here
    // is ALL rather than DOCUMENT.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    const bool isDocument = SUCCEEDED(args->get_ResourceContext(&context)) &&
                            context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    // The decision picks one of two paths: an answered request ends here with the filter's status;
    // otherwise its headers may be cleaned and then extended.
    const FilterDecision decision = DecideRequest(state.filter, uri, isDocument);
    if (decision.answered) {
        Answer(state.environment.Get(), args, decision.status, decision.reason);
        return S_OK;
    }
    // Identity headers are removed before the filter's own headers are added, so a header named in
    // setHeaders survives even if it would count as identity.
    if (decision.stripIdentity) StripIdentity(headers.Get());
    // The request goes on whatever SetHeaders reports.
    SetHeaders(headers.Get(), decision.setHeaders);
    return S_OK;
}

class WebView2WebView final : public BrowserWebView {
public:
    // Every wrapper gets its own ViewState, so handlers and filters set through one wrapper are
    // not seen by another wrapper of the same control.
    WebView2WebView(ComPtr<ICoreWebView2> view, ComPtr<ICoreWebView2Environment> environment)
        : view_(std::move(view)), state_(std::make_shared<ViewState>()) {
        state_->environment = std::move(environment);
    }

    void Navigate(const std::u16string& uri) override { view_->Navigate(Wide(uri)); }

    // Needs both the second environment and the second web view interface; when either is missing
    // it returns E_NOINTERFACE without navigating.
    HResult NavigateWithHeaders(const std::u16string& uri,
                                const std::vector<HeaderPair>& headers) override {
        const auto environment2 =
            state_->environment.As<ICoreWebView2Environment2>(IID_ICoreWebView2Environment2);
        const auto view2 = view_.As<ICoreWebView2_2>(IID_ICoreWebView2_2);
        if (!environment2 || !view2) return E_NOINTERFACE;
        ComPtr<ICoreWebView2WebResourceRequest> request;
        // A GET request with no body and no headers; the host's headers are then set one by one so
        // each can fail on its own.
        HRESULT result =
            environment2->CreateWebResourceRequest(Wide(uri), L"GET", nullptr, L"", request.Put());
        // A call that succeeds yet gives no request is reported as E_FAIL, so the caller never
        // sees success without a navigation.
        if (FAILED(result) || !request) return FAILED(result) ? result : E_FAIL;
        ComPtr<ICoreWebView2HttpRequestHeaders> requestHeaders;
        result = request->get_Headers(requestHeaders.Put());
        if (FAILED(result) || !requestHeaders) return FAILED(result) ? result : E_FAIL;
        result = SetHeaders(requestHeaders.Get(), headers);
        if (FAILED(result)) return result;
        // The returned code is that of starting the navigation; its outcome arrives later through
        // the NavigationCompleted handler.
        return view2->NavigateWithWebResourceRequest(request.Get());
    }

    void NavigateToString(const std::u16string& html) override {
        view_->NavigateToString(Wide(html));
    }

    HResult AddScriptToExecuteOnDocumentCreated(const std::u16string& script) override {
        // No completion handler is passed, so the id of the added script is never received and the
        // script cannot be removed through this wrapper.
        return view_->AddScriptToExecuteOnDocumentCreated(Wide(script), nullptr);
    }

    bool CanGoBack() override {
        BOOL can = FALSE;
        // A failed query answers false, the same as having no history.
        return SUCCEEDED(view_->get_CanGoBack(&can)) && can;
    }
    void GoBack() override { view_->GoBack(); }
    void Reload() override { view_->Reload(); }

    void ApplySettings(const PageSettings& page) override {
        ComPtr<ICoreWebView2Settings> settings;
        // Without a settings object nothing is applied at all.
        if (FAILED(view_->get_Settings(settings.Put())) || !settings) return;
        settings->put_AreDevToolsEnabled(page.devToolsEnabled);
        settings->put_AreDefaultContextMenusEnabled(page.defaultContextMenusEnabled);
        settings->put_IsStatusBarEnabled(page.statusBarEnabled);
        settings->put_IsZoomControlEnabled(page.zoomControlEnabled);
        // Each optional interface is probed on its own; a setting whose interface the control
        // lacks is skipped quietly, and the ones before it stay applied.
        if (const auto settings3 = settings.As<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
            settings3->put_AreBrowserAcceleratorKeysEnabled(page.browserAcceleratorKeysEnabled);
        // Only the full-toolbar case writes the hidden-items value; when pdfToolbarFull is false
        // the control's current hidden items are left unchanged.
        if (page.pdfToolbarFull) {
            if (const auto settings7 =
                    settings.As<ICoreWebView2Settings7>(IID_ICoreWebView2Settings7))
                settings7->put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE);
        }
    }

    void PostWebMessageAsJson(const std::u16string& json) override {
        view_->PostWebMessageAsJson(Wide(json));
    }
    void PostWebMessageAsString(const std::u16string& text) override {
        view_->PostWebMessageAsString(Wide(text));
    }

    // Handlers are replaced on each call, but the COM handlers are registered only on the first
    // call, since the control would otherwise call every registered copy.
    void SetEventHandlers(WebViewEventHandlers handlers) override {
        state_->handlers = std::move(handlers);
        if (handlersRegistered_) return;
        handlersRegistered_ = true;
        RegisterEventHandlers();
    }

    HResult SetRequestFilter(const RequestFilterSettings& settings) override {
        // The filter is replaced on every call, even when registration already happened, so later
        // settings apply to the next request.
        state_->filter = settings;
        if (filterRegistered_) return S_OK;
        const HRESULT added = AddRequestFilters();
        // filterRegistered_ stays false here, so a later call tries to add the filters again.
        if (FAILED(added)) return added;
        // The COM handler holds only a weak reference, so once this wrapper and its state are gone
        // the handler lets requests through with S_OK.
        std::weak_ptr<ViewState> weak = state_;
        EventRegistrationToken token{};
        const HRESULT registered = view_->add_WebResourceRequested(
            CallbackHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebResourceRequestedEventArgs*>::
                Make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                         const auto state = weak.lock();
                         return state ? OnWebResourceRequested(*state, args) : S_OK;
                     })
                    .Get(),
            &token);
        // Only a successful registration marks the filter as done; a failed one is tried again by
        // the next call.
        filterRegistered_ = SUCCEEDED(registered);
        return registered;
    }

    void PrintToPrinter(const std::u16string& printerName,
                        std::function<void(HResult, PrintStatus)> completed) override {
        // Reports a setup failure before printing starts; each missing interface or object maps to
        // its own error code, always with kOtherError as status.
        const auto fail = [&completed](HResult code) {
            if (completed) completed(code, PrintStatus::kOtherError);
        };
        const auto environment6 =
            state_->environment.As<ICoreWebView2Environment6>(IID_ICoreWebView2Environment6);
        // Each step below needs a newer interface; the first one missing ends the call through
        // fail, and completed has not been moved yet at that point.
        if (!environment6) return fail(kNoPrintEnvironmentError);
        ComPtr<ICoreWebView2PrintSettings> settings;
        if (FAILED(environment6->CreatePrintSettings(settings.Put())) || !settings)
            return fail(kNoPrintSettingsError);
        const auto settings2 =
            settings.As<ICoreWebView2PrintSettings2>(IID_ICoreWebView2PrintSettings2);
        if (!settings2) return fail(kNoPrinterNameSettingError);
        // The printer is chosen by name; an empty name is passed on as it is.
        settings2->put_PrinterName(Wide(printerName));
        const auto view16 = view_.As<ICoreWebView2_16>(IID_ICoreWebView2_16);
        if (!view16) return fail(kNoPrintApiError);

        // The completion runs once: from the control's handler, or here when the call failed.
        auto shared =
            std::make_shared<std::function<void(HResult, PrintStatus)>>(std::move(completed));
        const HRESULT started = view16->Print(
            settings.Get(),
            CallbackHandler<ICoreWebView2PrintCompletedHandler, HRESULT,
                            COREWEBVIEW2_PRINT_STATUS>::Make(IID_ICoreWebView2PrintCompletedHandler,
                                                             [shared](
                                                                 HRESULT errorCode,
                                                                 COREWEBVIEW2_PRINT_STATUS status) {
                                                                 // std::exchange empties the shared slot, so
                                                                 // whichever path comes first runs the completion and
                                                                 // any later attempt finds nullptr and does nothing.
                                                                 if (auto run = std::exchange(
                                                                         *shared, nullptr))
                                                                     run(errorCode,
                                                                         static_cast<PrintStatus>(
                                                                             status));
                                                                 return S_OK;
                                                             })
                .Get());
        // When Print fails to start, the control's handler is not expected to run, so the
        // completion is run here with the start error.
        if (FAILED(started)) {
            if (auto run = std::exchange(*shared, nullptr)) run(started, PrintStatus::kOtherError);
        }
    }

    std::uint32_t BrowserProcessId() override {
        UINT32 id = 0;
        // 0 stands for failure, since the id could not be read.
        return SUCCEEDED(view_->get_BrowserProcessId(&id)) ? id : 0;
    }

private:
    // Returns S_OK when at least one filter was added; only when every attempt failed does it
    // return the code of the first, plain filter. For example, a failed plain filter with a
    // successful source-kinds filter still gives S_OK.
    HRESULT AddRequestFilters() {
        const HRESULT all =
            view_->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        bool anyAdded = SUCCEEDED(all);
        // Newer controls also filter requests of shared and service workers when asked.
        if (const auto view22 = view_.As<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
            constexpr auto kDocumentAndWorkers =
                static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(7);
            // This adds a second "*" filter next to the plain one, covering the source kinds named
            // by the constant above.
            HRESULT workers = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kDocumentAndWorkers);
            // If the control rejects that set of source kinds, the filter is retried with all
            // source kinds.
            if (FAILED(workers))
                workers = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                    L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
            anyAdded = anyAdded || SUCCEEDED(workers);
        }
        return anyAdded ? S_OK : all;
    }

    // Registers the event handlers once, in a fixed order; they are never removed (they live
    // as long as the control and reach the host only through its weak handlers).
    void RegisterEventHandlers() {
        // All handlers share this weak reference; none keeps the state alive, and each checks
        // lock() before using the host's callbacks.
        std::weak_ptr<ViewState> weak = state_;
        // One token is reused for every registration and then discarded, since none of these
        // handlers is ever removed.
        EventRegistrationToken token{};

        view_->add_NavigationStarting(
            CallbackHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>::
                Make(IID_ICoreWebView2NavigationStartingEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                         const auto state = weak.lock();
                         if (!state || !args || !state->handlers.navigationStarting) return S_OK;
                         LPWSTR uri = nullptr;
                         // When the address cannot be read the host is not asked and the
                         // navigation goes on.
                         if (FAILED(args->get_Uri(&uri))) return S_OK;
                         bool cancel = false;
                         state->handlers.navigationStarting(TakeString(uri), cancel);
                         // Only a true answer cancels; the host cannot undo a cancel set
                         // elsewhere, because FALSE is never written.
                         if (cancel) args->put_Cancel(TRUE);
                         return S_OK;
                     })
                    .Get(),
            &token);

        view_->add_WebMessageReceived(
            CallbackHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebMessageReceivedEventArgs*>::
                Make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                         const auto state = weak.lock();
                         if (!state || !args || !state->handlers.webMessageReceived) return S_OK;
                         WebMessage message;
                         LPWSTR text = nullptr;
                         // text is filled only when the string form can be had; json is filled
                         // whenever the JSON form can be read, so the host may get either one,
                         // both or neither.
                         if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text)
                             message.text = TakeString(text);
                         LPWSTR json = nullptr;
                         if (SUCCEEDED(args->get_WebMessageAsJson(&json)))
                             message.json = TakeString(json);
                         state->handlers.webMessageReceived(message);
                         return S_OK;
                     })
                    .Get(),
            &token);

        view_->add_NavigationCompleted(
            CallbackHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationCompletedEventArgs*>::
                Make(IID_ICoreWebView2NavigationCompletedEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                         const auto state = weak.lock();
                         if (!state || !args || !state->handlers.navigationCompleted) return S_OK;
                         BOOL success = FALSE;
                         // If IsSuccess cannot be read, success stays FALSE and the navigation is
                         // reported as failed.
                         args->get_IsSuccess(&success);
                         COREWEBVIEW2_WEB_ERROR_STATUS status =
                             COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                         if (!success) args->get_WebErrorStatus(&status);
                         // The host gets 0 on success; on failure it gets the web error status as
                         // an int, which stays UNKNOWN when the status cannot be read.
                         state->handlers.navigationCompleted(
                             success == TRUE, success ? 0 : static_cast<int>(status));
                         return S_OK;
                     })
                    .Get(),
            &token);

        view_->add_PermissionRequested(
            CallbackHandler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2PermissionRequestedEventArgs*>::
                Make(IID_ICoreWebView2PermissionRequestedEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                         const auto state = weak.lock();
                         if (!state || !args || !state->handlers.permissionRequested) return S_OK;
                         COREWEBVIEW2_PERMISSION_KIND kind =
                             COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                         // If the kind cannot be read it stays UNKNOWN_PERMISSION and maps to
                         // kOther below.
                         args->get_PermissionKind(&kind);
                         LPWSTR uri = nullptr;
                         std::u16string origin;
                         // The origin is empty when the address cannot be read; the host is still
                         // asked.
                         if (SUCCEEDED(args->get_Uri(&uri))) origin = TakeString(uri);
                         // Only microphone and camera get their own kinds; every other permission
                         // reaches the host as kOther.
                         const PermissionKind asked =
                             kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE
                                 ? PermissionKind::kMicrophone
                             : kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA ? PermissionKind::kCamera
                                                                           : PermissionKind::kOther;
                         const PermissionState answer =
                             state->handlers.permissionRequested(asked, origin);
                         // The host's answer is cast directly, so PermissionState must keep the
                         // numbering of COREWEBVIEW2_PERMISSION_STATE.
                         args->put_State(static_cast<COREWEBVIEW2_PERMISSION_STATE>(answer));
                         return S_OK;
                     })
                    .Get(),
            &token);

        view_->add_NewWindowRequested(
            CallbackHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2NewWindowRequestedEventArgs*>::
                Make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                     [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                         if (!args) return S_OK;
                         // No new window ever opens; the address stays in this control.
                         args->put_Handled(TRUE);
                         const auto state = weak.lock();
                         LPWSTR uri = nullptr;
                         if (FAILED(args->get_Uri(&uri))) return S_OK;
                         const std::u16string target = TakeString(uri);
                         // The host only learns the target address; opening it, if at all, is left
                         // to the host.
                         if (state && state->handlers.newWindowRequested)
                             state->handlers.newWindowRequested(target);
                         return S_OK;
                     })
                    .Get(),
            &token);

        // This event exists only on controls with the fourteenth web view interface; without it no
        // certificate handler is registered.
        if (const auto view14 = view_.As<ICoreWebView2_14>(IID_ICoreWebView2_14)) {
            view14->add_ServerCertificateErrorDetected(
                CallbackHandler<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                                ICoreWebView2*,
                                ICoreWebView2ServerCertificateErrorDetectedEventArgs*>::
                    Make(IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                         [weak](ICoreWebView2*,
                                ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                             if (!args) return S_OK;
                             // The request fails unless the host explicitly lets it through.
                             const auto state = weak.lock();
                             // Cancel is the default, so with no live state or no host callback
                             // the request is cancelled.
                             bool cancel = true;
                             if (state && state->handlers.serverCertificateErrorDetected) {
                                 LPWSTR uri = nullptr;
                                 std::u16string address;
                                 if (SUCCEEDED(args->get_RequestUri(&uri)))
                                     address = TakeString(uri);
                                 // A true answer cancels; on false the action is left untouched
                                 // and the control applies its own default action.
                                 cancel = state->handlers.serverCertificateErrorDetected(address);
                             }
                             if (cancel)
                                 args->put_Action(
                                     COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
                             return S_OK;
                         })
                        .Get(),
                &token);
        }
    }

    // The control's web view; all calls of the wrapper go straight to it.
    ComPtr<ICoreWebView2> view_;
    // Shared with no one else; the COM handlers keep only weak references to it.
    std::shared_ptr<ViewState> state_;
    // Guards RegisterEventHandlers so that the handlers are added at most once.
    bool handlersRegistered_ = false;
    // Set only after both the filters and the request handler were added successfully.
    bool filterRegistered_ = false;
};

class WebView2Controller final : public BrowserController {
public:
    WebView2Controller(ComPtr<ICoreWebView2Controller> controller,
                       ComPtr<ICoreWebView2Environment> environment)
        : controller_(std::move(controller)), environment_(std::move(environment)) {}

    // Each call makes a new wrapper with fresh state, so handlers and filters must be set on the
    // wrapper that is kept. Returns nullptr when the control has no web view.
    std::shared_ptr<BrowserWebView> CoreWebView() override {
        ComPtr<ICoreWebView2> view;
        if (FAILED(controller_->get_CoreWebView2(view.Put())) || !view) return nullptr;
        // The environment is passed on so the web view can create responses, requests and print
        // settings.
        return std::make_shared<WebView2WebView>(std::move(view), environment_);
    }
    void Close() override { controller_->Close(); }
    Bounds GetBounds() override {
        RECT rect{};
        // A failed query returns an all-zero Bounds.
        if (FAILED(controller_->get_Bounds(&rect))) return {};
        return {rect.left, rect.top, rect.right, rect.bottom};
    }
    void SetBounds(const Bounds& bounds) override {
        // Bounds is copied field by field into a RECT in left, top, right, bottom order.
        controller_->put_Bounds(RECT{bounds.left, bounds.top, bounds.right, bounds.bottom});
    }
    void SetVisible(bool visible) override { controller_->put_IsVisible(visible); }
    void NotifyParentWindowPositionChanged() override {
        controller_->NotifyParentWindowPositionChanged();
    }
    void SetDefaultBackgroundColor(const Color& color) override {
        // Without the second controller interface the color is not applied; no error is reported.
        if (const auto controller2 =
                controller_.As<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
            controller2->put_DefaultBackgroundColor({color.a, color.r, color.g, color.b});
    }
    void SetAllowExternalDrop(bool allow) override {
        // Without the fourth controller interface the setting is not applied; no error is
        // reported.
        if (const auto controller4 =
                controller_.As<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4))
            controller4->put_AllowExternalDrop(allow);
    }

private:
    // The control's controller; every call goes straight to it.
    ComPtr<ICoreWebView2Controller> controller_;
    // Kept only to give to each web view wrapper that CoreWebView makes.
    ComPtr<ICoreWebView2Environment> environment_;
};

class WebView2Environment final : public BrowserEnvironment {
public:
    explicit WebView2Environment(ComPtr<ICoreWebView2Environment> environment)
        : environment_(std::move(environment)) {}

    // The returned code only tells whether creation started; the controller arrives later through
    // completed.
    HResult CreateController(ParentWindow parent, ControllerCompleted completed) override {
        // A copy of the environment is captured so that controllers made in the completion can
        // hand it to their web views.
        ComPtr<ICoreWebView2Environment> environment = environment_;
        return environment_->CreateCoreWebView2Controller(
            static_cast<HWND>(parent.handle),
            CallbackHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                            ICoreWebView2Controller*>::
                Make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [completed = std::move(completed), environment](
                         HRESULT result, ICoreWebView2Controller* created) {
                         std::shared_ptr<BrowserController> controller;
                         // completed is always run when it is set, even if creation failed; then
                         // it gets the control's result and a null controller.
                         if (created)
                             controller = std::make_shared<WebView2Controller>(
                                 ComPtr<ICoreWebView2Controller>(created), environment);
                         if (completed) completed(result, std::move(controller));
                         return S_OK;
                     })
                    .Get());
    }

    // Returns an id of this class, not the control's token; 0 means nothing was registered, either
    // because the fifth environment interface is missing or because registration failed.
    std::uint64_t AddBrowserProcessExited(std::function<void()> handler) override {
        const auto environment5 =
            environment_.As<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5);
        if (!environment5) return 0;
        EventRegistrationToken token{};
        const HRESULT added = environment5->add_BrowserProcessExited(
            CallbackHandler<ICoreWebView2BrowserProcessExitedEventHandler,
                            ICoreWebView2Environment*,
                            ICoreWebView2BrowserProcessExitedEventArgs*>::
                Make(IID_ICoreWebView2BrowserProcessExitedEventHandler,
                     [handler = std::move(handler)](ICoreWebView2Environment*,
                                                    ICoreWebView2BrowserProcessExitedEventArgs*) {
                         if (handler) handler();
                         return S_OK;
                     })
                    .Get(),
            &token);
        if (FAILED(added)) return 0;
        // Ids start at 1 and rise by one per successful registration, so the first call gives 1
        // and the second gives 2, and 0 never names a registration.
        const std::uint64_t ours = ++lastToken_;
        tokens_[ours] = token;
        return ours;
    }

    // Unknown ids, including 0, are ignored. The id is forgotten even if the interface cannot be
    // had to remove the control's handler.
    void RemoveBrowserProcessExited(std::uint64_t token) override {
        const auto found = tokens_.find(token);
        if (found == tokens_.end()) return;
        if (const auto environment5 =
                environment_.As<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5))
            environment5->remove_BrowserProcessExited(found->second);
        tokens_.erase(found);
    }

private:
    ComPtr<ICoreWebView2Environment> environment_;
    // Maps each id returned by AddBrowserProcessExited to the control's registration token.
    std::map<std::uint64_t, EventRegistrationToken> tokens_;
    // The last id handed out; the next registration uses lastToken_ + 1.
    std::uint64_t lastToken_ = 0;
};

}  // namespace

// A null environment gives nullptr instead of a wrapper.
std::shared_ptr<BrowserEnvironment> WrapWebView2Environment(ICoreWebView2Environment* environment) {
    if (!environment) return nullptr;
    return std::make_shared<WebView2Environment>(ComPtr<ICoreWebView2Environment>(environment));
}

}  // namespace WebView
