// A web view on WebKitGTK 4.1, placed in the parent GtkContainer: navigation and its policy,
// load failures, permissions, the page bridge's messages and the view's settings.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/browser_engine.h"
#include "host/web_extension_protocol.h"
#include "host/webkitgtk/webkitgtk_engine.h"
#include "util/glib_later.h"
#include "util/glib_owned.h"
#include "util/text.h"
#include "util/timing_marks.h"
#include "util/trace.h"

namespace WebView::WebKitGtk {

namespace {

// Turns a failed load into the host's web error status. A certificate failure recorded earlier
// wins over whatever the GError says, a null error gives kUnknown, and any domain or I/O code not
// listed falls through to kUnexpectedError. For example, a G_IO_ERROR with code
// G_IO_ERROR_TIMED_OUT yields kTimeout, and the same error after a TLS failure yields
// kCertificateIsInvalid.
int WebErrorFromLoadError(const GError* error, bool certificateFailed) {
    if (certificateFailed) return web_error::kCertificateIsInvalid;
    if (!error) return web_error::kUnknown;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return web_error::kOperationCanceled;
    // A load stopped by a policy decision, such as one ignored in OnDecidePolicy, counts as
    // cancelled, the same as a network-level cancel.
    if (error->domain == WEBKIT_POLICY_ERROR) return web_error::kOperationCanceled;
    if (error->domain == G_RESOLVER_ERROR) return web_error::kHostNameNotResolved;
    if (error->domain == G_TLS_ERROR) return web_error::kCertificateIsInvalid;
    // Only the I/O codes listed below are mapped; every other code breaks out of the switch to
    // kUnexpectedError.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return web_error::kCannotConnect;
            case G_IO_ERROR_TIMED_OUT:
                return web_error::kTimeout;
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return web_error::kServerUnreachable;
            case G_IO_ERROR_BROKEN_PIPE:
                return web_error::kConnectionAborted;
            default:
                break;
        }
    }
    return web_error::kUnexpectedError;
}

// The address a page asked for, also when the filter answered it through the private scheme.
std::u16string AddressBeforeAnswer(const char* uri) {
    // A null address gives an empty string. An address without the answer prefix is returned as it
    // is.
    if (!uri) return {};
    if (!g_str_has_prefix(uri, kAnswerUriPrefix)) return Wide(uri);
    // An answered address carries the page's original address, escaped, after its first '?'. That
    // part is unescaped and returned. When there is no '?', or unescaping yields nothing (for
    // example on a malformed percent escape), the answer address itself is returned.
    const char* query = std::strchr(uri, '?');
    if (!query) return Wide(uri);
    const OwnedText original(g_uri_unescape_string(query + 1, nullptr));
    return original ? Wide(original.get()) : Wide(uri);
}

// Schemes the engine shows itself; a navigation to any other (the program's own content links
// among them) goes to the application the desktop has registered for it, as a browser does.
bool EngineShowsScheme(const char* uri) {
    // GLib yields no scheme for a null address or for text without a valid scheme. Such relative
    // addresses stay with the engine.
    const OwnedText scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    if (!scheme) return true;  // not an absolute address: the engine decides
    // The answer scheme is listed so that the filter's answers load in the view instead of going
    // to the desktop.
    static constexpr const char* kEngineSchemes[] = {"http",
                                                     "https",
                                                     "file",
                                                     "data",
                                                     "blob",
                                                     "about",
                                                     "javascript",
                                                     "ws",
                                                     "wss",
                                                     "resource",
                                                     "webkit-pdfjs-viewer",
                                                     kAnswerScheme};
    // The comparison ignores ASCII case, so "HTTPS" matches "https". The loop does not stop early;
    // the result is true when any listed scheme matches.
    bool shown = false;
    for (const char* known : kEngineSchemes)
        shown = shown || g_ascii_strcasecmp(scheme.get(), known) == 0;
    return shown;
}

// Opens the address with the desktop's default handler (GIO); when GIO finds none or fails,
// xdg-open is asked. Nothing waits for the started program.
void OpenWithSystem(const std::string& uri) {
    // Without a default display the launch still goes ahead, only with no launch context.
    GdkDisplay* display = gdk_display_get_default();
    const OwnedObject<GAppLaunchContext> context(
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr);
    // The address is copied to the heap and passed as the callback's user data. The callback takes
    // ownership back into a unique_ptr, so the copy is freed on every path, including the
    // fallback.
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), context.get(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> address(static_cast<std::string*>(data));
            ErrorSlot error;
            // A successful launch ends here. On failure the error is dropped and xdg-open, looked
            // up on PATH, is started with the address as its only argument. Whether that spawn
            // succeeds is not checked.
            if (g_app_info_launch_default_for_uri_finish(result, error.Out())) return;
            gchar* argv[] = {const_cast<gchar*>("xdg-open"), address->data(), nullptr};
            g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                          nullptr);
        },
        std::make_unique<std::string>(uri).release());  // owned again by the callback
}

// ---------------------------------------------------------------------------------------------

class WebKitBrowser : public BrowserController,
                      public BrowserWebView,
                      public std::enable_shared_from_this<WebKitBrowser> {
public:
    // The content manager must exist before the view, which receives it at construction. The
    // message handler and the three bridge scripts are registered first, so every document the
    // view loads starts with them.
    WebKitBrowser(std::shared_ptr<WebKitEnvironment> environment, GtkContainer* parent)
        : environment_(std::move(environment)), parent_(parent) {
        contentManager_ = AdoptObject(webkit_user_content_manager_new());
        webkit_user_content_manager_register_script_message_handler(contentManager_.get(),
                                                                    kWebMessageHandler);
        AddUserScript(kWebMessageBridgeScript);
        AddUserScript(kMarkSynchronousRequestsScript);
        AddUserScript(kPdfViewerOpenGuardScript);

        // The view is created on the environment's web context and with the content manager above,
        // so the scripts and the message handler apply to all of its pages.
        view_ = SinkObject(WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment_->Context(),
                         "user-content-manager", contentManager_.get(), nullptr)));

        WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
        // Applied once at creation: web security checks off, media may play without a user
        // gesture, and scripts may open windows. The new-window requests are turned into host
        // requests by OnDecidePolicy and OnCreate.
        g_object_set(settings, "disable-web-security", TRUE, "media-playback-requires-user-gesture",
                     FALSE, "javascript-can-open-windows-automatically", TRUE, nullptr);

        // The signal is detailed with the handler's name, so only messages posted to
        // kWebMessageHandler reach OnScriptMessage.
        const std::string signal = std::string("script-message-received::") + kWebMessageHandler;
        g_signal_connect(contentManager_.get(), signal.c_str(), G_CALLBACK(&OnScriptMessage), this);
        // Every handler receives the raw this pointer. Close disconnects them all by that pointer,
        // and it must run before this object goes away.
        g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
        g_signal_connect(view_.get(), "create", G_CALLBACK(&OnCreate), this);
        g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&OnLoadChanged), this);
        g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&OnLoadFailed), this);
        g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(&OnTlsErrors),
                         this);
        g_signal_connect(view_.get(), "permission-request", G_CALLBACK(&OnPermission), this);
        g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(&OnUserMessage), this);
        g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&OnProcessTerminated),
                         this);
        g_signal_connect(view_.get(), "context-menu", G_CALLBACK(&OnContextMenu), this);
        g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&OnScriptDialog), this);
        g_signal_connect(view_.get(), "print", G_CALLBACK(&OnPrint), this);
        g_signal_connect(view_.get(), "notify::zoom-level", G_CALLBACK(&OnZoomChanged), this);

        // The view joins the parent and is shown at once. When the parent is a GtkFixed, SetBounds
        // places it later.
        gtk_container_add(parent_, GTK_WIDGET(view_.get()));
        gtk_widget_show(GTK_WIDGET(view_.get()));
        MarkTiming("step view-created");
    }

    // Closing on destruction tears the view down even if the host never called Close.
    ~WebKitBrowser() override { Close(); }

    // BrowserController
    std::shared_ptr<BrowserWebView> CoreWebView() override {
        // After Close no web view is handed out. Before that, this same object serves as the web
        // view, which requires it to be owned by a shared_ptr, as CreateBrowserView arranges.
        if (closed_) return nullptr;
        return shared_from_this();
    }

    void Close() override {
        // Close runs once, and closed_ is set first so every other method turns into a no-op.
        // Handlers are disconnected before the web process is ended, so its termination signal
        // reaches no handler of this object.
        if (closed_) return;
        closed_ = true;
        g_signal_handlers_disconnect_by_data(view_.get(), this);
        g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
        // The host's own web process ends with its view; Shutdown waits for it.
        webkit_web_view_terminate_web_process(view_.get());
        // With no known web process id there is nothing for Shutdown to wait on, so the
        // environment is told at once that the process exited.
        if (processId_ == 0) environment_->NotifyProcessExited();
        // Destroying the widget takes it out of the parent; the resets then drop this object's own
        // references.
        gtk_widget_destroy(GTK_WIDGET(view_.get()));
        view_.reset();
        contentManager_.reset();
    }

    // Once GTK has laid the widget out larger than 1x1, its real allocation wins; before that, the
    // bounds last given to SetBounds are returned. For example, an allocation at x=10, y=20 sized
    // 300x200 gives {10, 20, 310, 220}.
    Bounds GetBounds() override {
        if (closed_) return {};
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(view_.get()), &allocation);
        if (allocation.width > 1 && allocation.height > 1)
            return {allocation.x, allocation.y, allocation.x + allocation.width,
                    allocation.y + allocation.height};
        return bounds_;
    }

    void SetBounds(const Bounds& bounds) override {
        // The bounds are stored before the closed check, so GetBounds can fall back to them before
        // layout.
        bounds_ = bounds;
        if (closed_) return;
        // In a fixed layout the bounds place the view; other containers size it themselves.
        if (GTK_IS_FIXED(parent_)) {
            gtk_fixed_move(GTK_FIXED(parent_), GTK_WIDGET(view_.get()), bounds.left, bounds.top);
            gtk_widget_set_size_request(GTK_WIDGET(view_.get()), bounds.right - bounds.left,
                                        bounds.bottom - bounds.top);
        } else {
            gtk_widget_queue_resize(GTK_WIDGET(view_.get()));
        }
    }

    void SetVisible(bool visible) override {
        if (!closed_) gtk_widget_set_visible(GTK_WIDGET(view_.get()), visible);
    }

    void NotifyParentWindowPositionChanged() override {
        if (!closed_) gtk_widget_queue_draw(GTK_WIDGET(view_.get()));
    }

    void SetDefaultBackgroundColor(const Color& color) override {
        if (closed_) return;
        // The 0–255 channels are scaled to GDK's 0.0–1.0 range; r=255 gives 1.0, and a=128 gives
        // about 0.502.
        const GdkRGBA rgba{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
        webkit_web_view_set_background_color(view_.get(), &rgba);
    }

    void SetAllowExternalDrop(bool allow) override {
        // Only turning drops off does anything: the drag destination is removed, and a later call
        // with true does not restore it.
        if (!closed_ && !allow) gtk_drag_dest_unset(GTK_WIDGET(view_.get()));
    }

    // BrowserWebView
    void Navigate(const std::u16string& uri) override {
        // A plain load with no extra headers; nothing happens once closed.
        if (!closed_) webkit_web_view_load_uri(view_.get(), Narrow(uri).c_str());
    }

    // Returns kPointer once closed, and kFail when the request has no HTTP header store. Each
    // header replaces any same-named header already present, so a name given twice keeps its last
    // value.
    HResult NavigateWithHeaders(const std::u16string& uri,
                                const std::vector<HeaderPair>& headers) override {
        if (closed_) return kPointer;
        const auto request = AdoptObject(webkit_uri_request_new(Narrow(uri).c_str()));
        SoupMessageHeaders* requestHeaders = webkit_uri_request_get_http_headers(request.get());
        if (!requestHeaders) return kFail;
        for (const auto& header : headers)
            soup_message_headers_replace(requestHeaders, header.name.c_str(), header.value.c_str());
        webkit_web_view_load_request(view_.get(), request.get());
        return kOk;
    }

    void NavigateToString(const std::u16string& html) override {
        if (!closed_) webkit_web_view_load_html(view_.get(), Narrow(html).c_str(), nullptr);
    }

    // Loaded from the loop: the host asks for it from inside the failed load's own signal.
    void ShowErrorDocument(const std::u16string& html, const std::u16string& failedUri) override {
        // The page loads later, from the main loop, through a weak reference, so a view that is
        // closed or destroyed by then is skipped.
        std::weak_ptr<WebKitBrowser> weak = weak_from_this();
        RunLater([weak, page = Narrow(html), uri = Narrow(failedUri)] {
            const auto self = weak.lock();
            if (!self || self->closed_) return;
            // In place of the failed address, so that reloading tries that address again.
            if (g_str_has_prefix(uri.c_str(), "http://") ||
                g_str_has_prefix(uri.c_str(), "https://"))
                webkit_web_view_load_alternate_html(self->view_.get(), page.c_str(), uri.c_str(),
                                                    nullptr);
            else
                webkit_web_view_load_html(self->view_.get(), page.c_str(), nullptr);
        });
    }

    // The script runs at document start in all frames, beginning with the next document loaded.
    // Returns kPointer once closed.
    HResult AddScriptToExecuteOnDocumentCreated(const std::u16string& script) override {
        if (closed_) return kPointer;
        AddUserScript(Narrow(script).c_str());
        return kOk;
    }

    bool CanGoBack() override { return !closed_ && webkit_web_view_can_go_back(view_.get()); }
    void GoBack() override {
        if (!closed_) webkit_web_view_go_back(view_.get());
    }
    void Reload() override {
        if (!closed_) webkit_web_view_reload(view_.get());
    }

    // The settings are stored even when closed, because the context-menu and zoom handlers read
    // this copy. Turning zoom control off resets the zoom to 1.0 at once, and OnZoomChanged keeps
    // it there.
    void ApplySettings(const PageSettings& settings) override {
        settings_ = settings;
        if (closed_) return;
        WebKitSettings* engine = webkit_web_view_get_settings(view_.get());
        webkit_settings_set_enable_developer_extras(engine, settings.devToolsEnabled);
        if (!settings.zoomControlEnabled) webkit_web_view_set_zoom_level(view_.get(), 1.0);
    }

    void PostWebMessageAsJson(const std::u16string& json) override {
        // The escaped JSON text is put inside a single-quoted script string and parsed by
        // JSON.parse in the page, so the page receives the value rather than the text.
        Dispatch(u"JSON.parse('" + EscapeJsString(json) + u"')");
    }

    void PostWebMessageAsString(const std::u16string& text) override {
        Dispatch(u"'" + EscapeJsString(text) + u"'");
    }

    // The new set replaces the whole previous one. Each handler below checks its member, so an
    // empty member means that event is not reported.
    void SetEventHandlers(WebViewEventHandlers handlers) override {
        handlers_ = std::move(handlers);
    }

    // The filter works only through the web extension module, so the module's presence is checked
    // on each call. A missing module, or a failed check, returns ENOENT and leaves the extension
    // data unchanged. Otherwise the settings are serialized and given to the environment.
    HResult SetRequestFilter(const RequestFilterSettings& settings) override {
        std::error_code error;
        const auto module = WebExtensionFolder() / kWebExtensionModule;
        // Without the extension no request would be filtered: refuse rather than run open.
        if (!std::filesystem::is_regular_file(module, error)) return HResultFromSystemError(ENOENT);
        environment_->SetExtensionData(SerializeFilterSettings(settings));
        return kOk;
    }

    void PrintToPrinter(const std::u16string& printerName,
                        std::function<void(HResult, PrintStatus)> completed) override;

    // The result is empty when closed or when nothing has loaded. The MIME type stays empty when
    // there is no response or the response has no type.
    ShownDocument CurrentDocument() override {
        ShownDocument shown;
        if (closed_) return shown;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view_.get());
        if (!resource) return shown;
        shown.uri = Wide(webkit_web_resource_get_uri(resource));
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
        if (type) shown.mimeType = type;
        return shown;
    }

    void GetDocumentData(std::function<void(std::optional<std::string>)> done) override;

    void PrintAddressToPrinter(const std::u16string& uri, const std::u16string& printerName,
                               PrintCompleted completed) override;

    std::uint32_t BrowserProcessId() override { return processId_; }

private:
    // Deleter that drops this code's reference to a user script when AddUserScript returns.
    struct UserScriptUnref {
        void operator()(WebKitUserScript* script) const noexcept {
            if (script) webkit_user_script_unref(script);
        }
    };

    // Injected into every frame at document start; the content manager keeps its own reference.
    void AddUserScript(const char* source) {
        const std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(contentManager_.get(), script.get());
    }

    // Calls the bridge's dispatch function in the top document only if the bridge script has
    // defined it; otherwise the message is silently dropped. An exception thrown in the page is
    // caught there.
    void Dispatch(const std::u16string& dataExpression) {
        if (closed_) return;
        const std::u16string script =
            u"(function(){var w=window.chrome&&window.chrome.webview;"
            u"if(w&&w.__pelnorDispatch){try{w.__pelnorDispatch(" +
            dataExpression + u");}catch(e){}}})();";
        // A length of -1 means the script is NUL-terminated. The world, source address,
        // cancellable and callback are all null, so nothing waits for a result.
        webkit_web_view_evaluate_javascript(view_.get(), Narrow(script).c_str(), -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        // Messages posted to the handler are passed on synchronously, inside the engine's signal,
        // unlike the bridge prompts below.
        auto* self = static_cast<WebKitBrowser*>(data);
        Guarded("web message", [&] {
            if (!self->handlers_.webMessageReceived) return;
            self->handlers_.webMessageReceived(
                MessageFromScript(webkit_javascript_result_get_js_value(result)));
        });
    }

    // The bridge's prompts carry the page's messages; the page's own go on to the engine.
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        // Only prompts are considered. Alerts, confirms and prompts that are not the bridge's
        // return FALSE, so the engine shows them itself. A bridge prompt is always answered with
        // kBridgeMark and swallowed, even when no message can be read from it.
        auto* self = static_cast<WebKitBrowser*>(data);
        if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT)
            return FALSE;
        const char* prompt = webkit_script_dialog_get_message(dialog);
        if (!IsBridgePrompt(prompt)) return FALSE;
        webkit_script_dialog_prompt_set_text(dialog, kBridgeMark);
        // Handed on once the page has its answer: the page waits for it, and what a message
        // starts (the printer dialog, printing the page) needs the page to go on.
        if (std::optional<WebMessage> message = MessageFromBridgePrompt(prompt)) {
            std::weak_ptr<WebKitBrowser> weak = self->weak_from_this();
            RunLater([weak, message = std::move(*message)] {
                const auto browser = weak.lock();
                if (browser && !browser->closed_ && browser->handlers_.webMessageReceived)
                    browser->handlers_.webMessageReceived(message);
            });
        }
        return TRUE;
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        // Handles three kinds of decision: navigation actions to schemes the engine does not show,
        // new-window actions, and main-frame responses. Returning FALSE leaves the engine's
        // default. For example, a mailto: link fails EngineShowsScheme, is opened by the desktop
        // and ignored here, and the page stays put.
        auto* self = static_cast<WebKitBrowser*>(data);
        gboolean handled = FALSE;
        Guarded("decide policy", [&] {
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (EngineShowsScheme(uri)) return;
                // Handed to the system; the page stays as it is.
                OpenWithSystem(uri);
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
                return;
            }
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                // No new window ever opens; the address is handed to the host.
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                // The request is queued for the loop; the decision is ignored here right away.
                self->RequestNewWindow(Wide(uri));
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
                return;
            }
            // Only the response of a top-level document tells the top frame apart from its
            // frames: the navigation is judged there, before anything of it is shown.
            if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return;
            if (!self->handlers_.navigationStarting) return;
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            bool cancel = false;
            // The host sees the page's own address, even for an answered request, and may cancel.
            // Ignoring the response stops the document before anything of it is shown.
            self->handlers_.navigationStarting(AddressBeforeAnswer(uri), cancel);
            if (cancel) {
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
            }
        });
        return handled;
    }

    // Called for windows opened by script. The address goes to the host, and returning null means
    // no view is created.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        Guarded("create view", [&] {
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            self->RequestNewWindow(Wide(uri));
        });
        return nullptr;
    }

    void RequestNewWindow(std::u16string uri) {
        // Navigating from inside the engine's own signal is not safe; do it from the loop.
        std::weak_ptr<WebKitBrowser> weak = weak_from_this();
        // The weak reference makes the delayed call a no-op when this object is gone or closed by
        // then.
        RunLater([weak, uri = std::move(uri)] {
            const auto self = weak.lock();
            if (self && !self->closed_ && self->handlers_.newWindowRequested)
                self->handlers_.newWindowRequested(uri);
        });
    }

    // The failure state is reset when a load starts, and OnLoadFailed fills it in before the
    // finish event. For example, a refused connection records kCannotConnect; at finish,
    // navigationFailed gets the address and kCannotConnect, then navigationCompleted gets false
    // and kCannotConnect. A good load reports true with status 0.
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        Guarded("load changed", [&] {
            if (event == WEBKIT_LOAD_STARTED) {
                self->loadFailed_ = false;
                self->certificateFailed_ = false;
            } else if (event == WEBKIT_LOAD_COMMITTED) {
                const gchar* uri = webkit_web_view_get_uri(view);
                MarkTiming(std::string("load-committed ") + (uri ? uri : ""));
            } else if (event == WEBKIT_LOAD_FINISHED) {
                const gchar* uri = webkit_web_view_get_uri(view);
                MarkTiming(std::string("load-finished ") + (uri ? uri : ""));
                if (self->loadFailed_ && self->handlers_.navigationFailed)
                    self->handlers_.navigationFailed(AddressBeforeAnswer(self->failedUri_.c_str()),
                                                     self->failStatus_);
                if (self->handlers_.navigationCompleted)
                    self->handlers_.navigationCompleted(!self->loadFailed_,
                                                        self->loadFailed_ ? self->failStatus_ : 0);
            }
        });
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // A media address first "fails" and is then loaded again as a media document: no
        // failure at all.
        if (g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
            return TRUE;
        // The failure is only recorded here and is reported at WEBKIT_LOAD_FINISHED. Another
        // failure in the same load overwrites the address and status.
        self->loadFailed_ = true;
        self->failedUri_ = failingUri ? failingUri : "";
        self->failStatus_ = WebErrorFromLoadError(error, self->certificateFailed_);
        return TRUE;  // no engine error page; the windows decide what to show
    }

    static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // The flag is set before the handler runs, so the failure that follows is reported as
        // kCertificateIsInvalid whatever the handler does.
        self->certificateFailed_ = true;
        Guarded("certificate error", [&] {
            if (self->handlers_.serverCertificateErrorDetected)
                self->handlers_.serverCertificateErrorDetected(Wide(uri));
        });
        return FALSE;  // the load fails; it is never continued
    }

    static gboolean OnPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                                 gpointer data) {
        // A media request may ask for the camera and the microphone at once, and each kind is
        // asked separately; any other request is asked as kOther. Any denial denies the request,
        // all allowed allows it, and any other mix leaves it unhandled (FALSE), so the engine's
        // default applies. For example, camera kAllow with microphone kDeny denies.
        auto* self = static_cast<WebKitBrowser*>(data);
        gboolean handled = FALSE;
        Guarded("permission request", [&] {
            if (!self->handlers_.permissionRequested) return;
            const std::u16string uri = Wide(webkit_web_view_get_uri(view));
            std::vector<PermissionKind> kinds;
            if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
                if (webkit_user_media_permission_is_for_video_device(media))
                    kinds.push_back(PermissionKind::kCamera);
                if (webkit_user_media_permission_is_for_audio_device(media))
                    kinds.push_back(PermissionKind::kMicrophone);
            }
            if (kinds.empty()) kinds.push_back(PermissionKind::kOther);
            bool allow = true;
            bool deny = false;
            for (const auto kind : kinds) {
                const PermissionState state = self->handlers_.permissionRequested(kind, uri);
                allow = allow && state == PermissionState::kAllow;
                deny = deny || state == PermissionState::kDeny;
            }
            if (deny) {
                webkit_permission_request_deny(request);
                handled = TRUE;
            } else if (allow) {
                webkit_permission_request_allow(request);
                handled = TRUE;
            }
        });
        return handled;
    }

    static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // Only messages carrying a web process id are taken. A nonzero id is stored for
        // BrowserProcessId and Close; zero keeps the previous one. Any other message returns FALSE
        // and stays unhandled here.
        const std::optional<std::uint32_t> processId = WebProcessIdFromMessage(message);
        if (!processId) return FALSE;
        if (*processId != 0) self->processId_ = *processId;
        return TRUE;
    }

    // A crashed or killed web process is started again by the next load; the browser as a
    // whole has not exited. The host hears of it from the loop, where loading again is safe.
    static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // The id is cleared for every reason. Termination requested through the API is never
        // reported to the host.
        self->processId_ = 0;
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        std::weak_ptr<WebKitBrowser> weak = self->weak_from_this();
        // The address is read now, while the view still reports it.
        RunLater([weak, uri = Wide(webkit_web_view_get_uri(view))] {
            const auto browser = weak.lock();
            if (browser && !browser->closed_ && browser->handlers_.pageProcessEnded)
                browser->handlers_.pageProcessEnded(uri);
        });
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer data) {
        // Returning TRUE suppresses the menu, so the engine's menu appears only when
        // defaultContextMenusEnabled is set; before any ApplySettings, the default PageSettings
        // decides.
        return !static_cast<WebKitBrowser*>(data)->settings_.defaultContextMenusEnabled;
    }

    // The engine's own print dialog never opens; pages print through the host.
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

    static void OnZoomChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // Setting the level back to 1.0 raises this notification again, but the check sees 1.0 and
        // stops there.
        if (!self->settings_.zoomControlEnabled && webkit_web_view_get_zoom_level(view) != 1.0)
            webkit_web_view_set_zoom_level(view, 1.0);
    }

    std::shared_ptr<WebKitEnvironment> environment_;
    GtkContainer* parent_ = nullptr;
    OwnedObject<WebKitWebView> view_;
    OwnedObject<WebKitUserContentManager> contentManager_;
    WebViewEventHandlers handlers_;
    PageSettings settings_;
    Bounds bounds_;
    // The last web process id reported, or 0 when none has been reported or after the process
    // ended.
    std::uint32_t processId_ = 0;
    bool closed_ = false;
    // State of the current load, written by OnLoadFailed and OnTlsErrors and read when the load
    // finishes.
    bool loadFailed_ = false;
    bool certificateFailed_ = false;
    int failStatus_ = 0;
    std::string failedUri_;
};

void WebKitBrowser::PrintToPrinter(const std::u16string& printerName,
                                   std::function<void(HResult, PrintStatus)> completed) {
    // When closed, the failure is still delivered, from the loop, so the caller is never called
    // back inside its own call.
    if (closed_) {
        RunLater([completed] { completed(kFail, PrintStatus::kOtherError); });
        return;
    }
    PrintViewSilently(view_.get(), printerName, std::move(completed));
}

void WebKitBrowser::GetDocumentData(std::function<void(std::optional<std::string>)> done) {
    // A closed browser passes a null view on to ReadMainResource.
    ReadMainResource(closed_ ? nullptr : view_.get(), std::move(done));
}

void WebKitBrowser::PrintAddressToPrinter(const std::u16string& uri,
                                          const std::u16string& printerName,
                                          PrintCompleted completed) {
    if (closed_) {
        RunLater([completed] { completed(kFail, PrintStatus::kOtherError); });
        return;
    }
    // Prints through the environment's web context rather than this view, with the address and
    // printer given.
    PrintAddressSilently(environment_->Context(), uri, printerName, std::move(completed));
}

}  // namespace

std::shared_ptr<BrowserController> CreateBrowserView(std::shared_ptr<WebKitEnvironment> environment,
                                                     GtkContainer* parent) {
    // make_shared is needed because the object relies on shared_from_this and weak_from_this.
    return std::make_shared<WebKitBrowser>(std::move(environment), parent);
}

}  // namespace WebView::WebKitGtk
