// The browser engine port on WebKitGTK 4.1. Each host gets its own web context with its own
// data manager (data and cache in the host's user-data folder) and one web view placed in the
// parent GtkContainer. Requests are filtered in the web process by the request-filter extension,
// which receives the filter's data as JSON; its plain answers are served here through a
// private scheme.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/executable_path.h"
#include "host/browser_engine.h"
#include "host/web_extension_protocol.h"
#include "ui/ui_loop.h"
#include "util/text.h"
#include "util/timing_marks.h"

namespace WebView {

namespace {

// Gives pages window.chrome.webview: postMessage to the host and `message` events from it.
// Strings travel as strings, other values as their JSON text made in the page (so that the
// members keep the page's order). Every frame has it, so that the page scripts of a frame (the
// lesson inside the frame page, the PDF viewer) reach the host too; a frame's messages carry
// the frame's address.
constexpr char kWebViewShim[] = R"JS((function () {
  if (window.chrome && window.chrome.webview && window.chrome.webview.__pelnorDispatch) return;
  var target = new EventTarget();
  var frameUri = window === window.top ? '' : String(location.href);
  var webview = {
    postMessage: function (message) {
      var isText = typeof message === 'string';
      var json = isText ? message : JSON.stringify(message);
      window.webkit.messageHandlers.pelnorHost.postMessage(
          [isText ? 'text' : 'json', json === undefined ? 'null' : json, frameUri]);
    },
    addEventListener: function (type, listener, options) {
      target.addEventListener(type, listener, options);
    },
    removeEventListener: function (type, listener, options) {
      target.removeEventListener(type, listener, options);
    },
    __pelnorDispatch: function (data) {
      target.dispatchEvent(new MessageEvent('message', { data: data }));
    }
  };
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
})();)JS";

std::string Narrow(const std::u16string& text) {
    return ToUtf8(text);
}
std::u16string Wide(const char* text) {
    return text ? FromUtf8(text) : std::u16string();
}

// Runs code from a GLib callback; nothing thrown leaves into the C library.
template <typename Body>
void Guard(Body&& body) {
    try {
        body();
    } catch (...) {
    }
}

std::filesystem::path WebExtensionFolder() {
    return ExecutableFolder() / kWebExtensionFolder;
}

// The empty text/plain answers of the request filter.
const char* AnswerReason(int status) {
    switch (status) {
        case 403:
            return "HTTPS required";
        case 404:
            return "Not Found";
        case 503:
            return "Desktop identity unavailable";
        default:
            return nullptr;
    }
}

// The filter's answer addresses carry the status as their path. For example, "/403" gives
// atoi("403") = 403 and the reason "HTTPS required". A missing path, "/abc" (atoi gives 0) or
// "/500" (no reason listed) all end as 404 Not Found. The body is an empty memory stream of length
// 0.
void AnswerSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    int status = 0;
    if (path) status = std::atoi(path[0] == '/' ? path + 1 : path);
    const char* reason = AnswerReason(status);
    // AnswerReason yields null for every status other than 403, 404 and 503, so only those three
    // ever reach the page with their own code.
    if (!reason) {
        status = 404;
        reason = "Not Found";
    }
    GInputStream* body = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, 0);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", "text/plain");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

// Checked in order. The certificate flag, set by OnTlsErrors during the same load, wins over
// whatever error the failure carries. Then come cancellation, resolver, TLS and a few socket
// errors. Example: a refused connection is G_IO_ERROR_CONNECTION_REFUSED and gives kCannotConnect.
// An I/O error not listed, such as G_IO_ERROR_NOT_FOUND, falls through to kUnexpectedError. A null
// error gives kUnknown.
int WebErrorFromLoadError(const GError* error, bool certificateFailed) {
    if (certificateFailed) return web_error::kCertificateIsInvalid;
    if (!error) return web_error::kUnknown;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return web_error::kOperationCanceled;
    // Policy errors come from navigations that a decide-policy handler ignored, such as those
    // OnDecidePolicy hands to the system or the host cancels, so they read as a cancel rather than
    // a failure.
    if (error->domain == WEBKIT_POLICY_ERROR) return web_error::kOperationCanceled;
    if (error->domain == G_RESOLVER_ERROR) return web_error::kHostNameNotResolved;
    if (error->domain == G_TLS_ERROR) return web_error::kCertificateIsInvalid;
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
    // Only addresses of the answer scheme are unwrapped; their original address is expected
    // percent-encoded after the first '?'. For an answer address ending in "?a%20b" the result is
    // "a b". Without a '?', or when the query does not decode (g_uri_unescape_string returns null,
    // for example on "%zz"), the answer address itself is returned.
    if (!uri) return {};
    if (!g_str_has_prefix(uri, kAnswerUriPrefix)) return Wide(uri);
    const char* query = std::strchr(uri, '?');
    if (!query) return Wide(uri);
    char* original = g_uri_unescape_string(query + 1, nullptr);
    std::u16string result = original ? Wide(original) : Wide(uri);
    g_free(original);
    return result;
}

// Runs fn once from the UI loop, later.
void RunLater(std::function<void()> fn) {
    // The function is moved to the heap so the C callback can reach it. The destroy notify given
    // to g_idle_add_full deletes it once the source is removed, whether or not it ran.
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<std::function<void()>*>(data);
            Guard([&] { (*call)(); });
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Schemes the engine shows itself; a navigation to any other (the program's own content links
// among them) goes to the application the desktop has registered for it, as a browser does.
bool EngineShowsScheme(const char* uri) {
    // g_uri_parse_scheme returns null for anything that does not begin with a valid scheme, so
    // relative addresses and a null uri both count as shown by the engine.
    char* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
    if (!scheme) return true;  // not an absolute address: the engine decides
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
    // The comparison ignores ASCII case. So "HTTPS:" is shown by the engine, while "Mailto:",
    // absent from the list, makes OnDecidePolicy hand the address to OpenWithSystem.
    bool shown = false;
    for (const char* known : kEngineSchemes)
        shown = shown || g_ascii_strcasecmp(scheme, known) == 0;
    g_free(scheme);
    return shown;
}

// Opens the address with the desktop's default handler (GIO); when GIO finds none or fails,
// xdg-open is asked. Nothing waits for the started program.
void OpenWithSystem(const std::string& uri) {
    // With no default display the launch runs without a launch context.
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    // The address is copied onto the heap because the callback runs after this function returns.
    // The callback takes that copy back in a unique_ptr so it is freed on both the success and the
    // fallback path.
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> address(static_cast<std::string*>(data));
            GError* error = nullptr;
            // On success nothing more happens. On any GIO failure the error is discarded and
            // xdg-open, found through PATH, is spawned with the same address; its own result is
            // not checked.
            if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
            g_clear_error(&error);
            gchar* argv[] = {const_cast<gchar*>("xdg-open"), address->data(), nullptr};
            g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                          nullptr);
        },
        new std::string(uri));
    // Only this function's reference to the launch context is dropped here, after the launch has
    // been started.
    if (context) g_object_unref(context);
}

// ---------------------------------------------------------------------------------------------

class WebKitEnvironment : public BrowserEnvironment,
                          public std::enable_shared_from_this<WebKitEnvironment> {
public:
    // Builds one profile: website data lives in the user-data folder and cache in its "cache"
    // subfolder, so folder F gives cache F/cache. Every view made on this context shares that
    // manager's cookies and storage.
    explicit WebKitEnvironment(const EnvironmentOptions& options) {
        const std::string folder = Narrow(options.userDataFolder);
        const std::string cache = (std::filesystem::path(folder) / "cache").string();
        dataManager_ = webkit_website_data_manager_new(
            "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        // Pages reach their servers directly, and a bad certificate fails the load.
        webkit_website_data_manager_set_network_proxy_settings(
            dataManager_, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        webkit_website_data_manager_set_tls_errors_policy(dataManager_,
                                                          WEBKIT_TLS_ERRORS_POLICY_FAIL);
        // The private answer scheme is registered on this context only, and AnswerSchemeRequest
        // serves it. Marking it CORS-enabled makes the security manager apply CORS to it as to
        // http.
        context_ = webkit_web_context_new_with_website_data_manager(dataManager_);
        webkit_web_context_register_uri_scheme(context_, kAnswerScheme, AnswerSchemeRequest,
                                               nullptr, nullptr);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(
            webkit_web_context_get_security_manager(context_), kAnswerScheme);
        // The signal fires as each new web process starts, which is how processes launched after
        // SetExtensionData still get the filter data. It is connected with this as data so the
        // destructor can disconnect exactly this handler.
        g_signal_connect(context_, "initialize-web-extensions",
                         G_CALLBACK(&WebKitEnvironment::OnInitializeWebExtensions), this);
        // Saving is refused in every window (the page scripts block the save keys), so no
        // download ever runs either: the PDF viewer's Save button or a download link would
        // otherwise write protected content, unwatermarked, into the user's folders.
        g_signal_connect(context_, "download-started", G_CALLBACK(&RefuseDownload), nullptr);
    }

    // Handlers are disconnected before the references are dropped, since something else may still
    // hold the context and must not call back into a destroyed environment.
    ~WebKitEnvironment() override {
        g_signal_handlers_disconnect_by_data(context_, this);
        g_object_unref(context_);
        g_object_unref(dataManager_);
    }

    HResult CreateController(ParentWindow parent, ControllerCompleted completed) override;

    // Tokens count up from 1, so 0 is never handed out and a removed token is not reused for a
    // later handler.
    std::uint64_t AddBrowserProcessExited(std::function<void()> handler) override {
        const std::uint64_t token = nextToken_++;
        exitHandlers_[token] = std::move(handler);
        return token;
    }

    void RemoveBrowserProcessExited(std::uint64_t token) override { exitHandlers_.erase(token); }

    // The browser's process of this environment ended (or none runs any more).
    void NotifyProcessExited() {
        // Handlers run from a copy of the map, so a handler may remove itself or add another
        // without breaking the iteration. Each runs under Guard, so one that throws does not stop
        // the rest.
        const auto handlers = exitHandlers_;
        for (const auto& [token, handler] : handlers) Guard(handler);
    }

    // Keeps the extension's data for web processes started later and sends it to running ones.
    void SetExtensionData(const std::string& json) {
        // Stored first so OnInitializeWebExtensions hands the same JSON to any web process
        // launched afterwards. The message itself reaches only extensions already running,
        // carrying the whole JSON text as one string variant.
        extensionData_ = json;
        WebKitUserMessage* message =
            webkit_user_message_new(kFilterSettingsMessage, g_variant_new_string(json.c_str()));
        webkit_web_context_send_message_to_all_extensions(context_, message);
    }

    WebKitWebContext* Context() const { return context_; }

private:
    // Static and connected with null data, so it is independent of any environment's lifetime.
    static void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
        // Cancelled before a destination is chosen, so nothing is written; a destination asked
        // for all the same is refused.
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) {
                             webkit_download_cancel(d);
                             return TRUE;
                         }),
                         nullptr);
        webkit_download_cancel(download);
    }

    // Points each starting web process at the extension folder next to the executable, and passes
    // whatever filter JSON SetExtensionData last stored as its initialization data.
    static void OnInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
        auto* self = static_cast<WebKitEnvironment*>(data);
        webkit_web_context_set_web_extensions_directory(context,
                                                        WebExtensionFolder().string().c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new_string(self->extensionData_.c_str()));
    }

    WebKitWebsiteDataManager* dataManager_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    // The last filter JSON, kept so web processes started later are initialized with it.
    std::string extensionData_;
    // Keyed by token in an ordered map, so NotifyProcessExited calls handlers in registration
    // order.
    std::map<std::uint64_t, std::function<void()>> exitHandlers_;
    std::uint64_t nextToken_ = 1;
};

// ---------------------------------------------------------------------------------------------

class WebKitBrowser : public BrowserController,
                      public BrowserWebView,
                      public std::enable_shared_from_this<WebKitBrowser> {
public:
    // Each browser has its own user content manager, so the shim, the timing script and scripts
    // added later reach only this view. Both built-in scripts run at document start in every
    // frame, before page scripts. The shared_ptr to the environment keeps the context alive for as
    // long as the browser exists.
    WebKitBrowser(std::shared_ptr<WebKitEnvironment> environment, GtkContainer* parent)
        : environment_(std::move(environment)), parent_(parent) {
        contentManager_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler(contentManager_,
                                                                    kWebMessageHandler);
        WebKitUserScript* shim =
            webkit_user_script_new(kWebViewShim, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contentManager_, shim);
        webkit_user_script_unref(shim);
        WebKitUserScript* syncMark = webkit_user_script_new(
            kMarkSynchronousRequestsScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contentManager_, syncMark);
        webkit_user_script_unref(syncMark);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                             environment_->Context(), "user-content-manager",
                                             contentManager_, nullptr));
        // A new GtkWidget is floating; ref_sink makes this object hold a strong reference. The
        // view therefore survives gtk_widget_destroy in Close until the g_object_unref there.
        g_object_ref_sink(view_);

        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        g_object_set(settings, "disable-web-security", TRUE, "media-playback-requires-user-gesture",
                     FALSE, "javascript-can-open-windows-automatically", TRUE, nullptr);

        // The detail after "::" selects the handler registered above; what the shim posts to it
        // arrives in OnScriptMessage.
        const std::string signal = std::string("script-message-received::") + kWebMessageHandler;
        g_signal_connect(contentManager_, signal.c_str(), G_CALLBACK(&OnScriptMessage), this);
        // Every handler takes this as data. Close disconnects them by that data before the view
        // goes, so none can fire on a closed browser.
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&OnCreate), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&OnLoadFailed), this);
        g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&OnTlsErrors), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&OnPermission), this);
        g_signal_connect(view_, "user-message-received", G_CALLBACK(&OnUserMessage), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&OnProcessTerminated), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&OnContextMenu), this);
        g_signal_connect(view_, "print", G_CALLBACK(&OnPrint), this);
        g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&OnZoomChanged), this);

        // The view becomes a child of the parent. A GtkBin parent holds one child only, which
        // CreateController checks before constructing.
        gtk_container_add(parent_, GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
    }

    // Close is idempotent through closed_, so an explicit Close followed by destruction tears down
    // once.
    ~WebKitBrowser() override { Close(); }

    // BrowserController
    std::shared_ptr<BrowserWebView> CoreWebView() override {
        // Returns this same object through its BrowserWebView side. shared_from_this requires the
        // browser to be owned by a shared_ptr, as CreateController makes it.
        if (closed_) return nullptr;
        return shared_from_this();
    }

    // Order matters: handlers go first so that terminating and destroying the view fire no
    // callbacks into this object, and only then is the web process ended.
    void Close() override {
        if (closed_) return;
        closed_ = true;
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(contentManager_, this);
        // The host's own web process ends with its view; Shutdown waits for it.
        webkit_web_view_terminate_web_process(view_);
        // A process id of 0 means the extension never reported one or the process has already
        // ended. With nothing to wait for, exit listeners hear of it at once.
        if (processId_ == 0) environment_->NotifyProcessExited();
        // Destroying the widget takes it out of the parent. The browser's own reference then
        // releases it, and the pointers are cleared; later calls stop at closed_.
        gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
        g_object_unref(contentManager_);
        view_ = nullptr;
        contentManager_ = nullptr;
    }

    // An allocation of 1×1 or less is taken as not laid out yet, and the last bounds from
    // SetBounds are returned instead. Example: x 10, y 20, width 300, height 200 gives left 10,
    // top 20, right 310, bottom 220.
    Bounds GetBounds() override {
        if (closed_) return {};
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
        if (allocation.width > 1 && allocation.height > 1)
            return {allocation.x, allocation.y, allocation.x + allocation.width,
                    allocation.y + allocation.height};
        return bounds_;
    }

    // Stored before the closed check so GetBounds can return them while the view has no
    // allocation. Example in a GtkFixed: {10, 20, 310, 220} moves the view to (10, 20) with a size
    // request of 300×200.
    void SetBounds(const Bounds& bounds) override {
        bounds_ = bounds;
        if (closed_) return;
        // In a fixed layout the bounds place the view; other containers size it themselves.
        if (GTK_IS_FIXED(parent_)) {
            gtk_fixed_move(GTK_FIXED(parent_), GTK_WIDGET(view_), bounds.left, bounds.top);
            gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.right - bounds.left,
                                        bounds.bottom - bounds.top);
        } else {
            gtk_widget_queue_resize(GTK_WIDGET(view_));
        }
    }

    void SetVisible(bool visible) override {
        if (!closed_) gtk_widget_set_visible(GTK_WIDGET(view_), visible);
    }

    void NotifyParentWindowPositionChanged() override {
        // The parent moved but the view's place inside it did not, so only a redraw is queued.
        if (!closed_) gtk_widget_queue_draw(GTK_WIDGET(view_));
    }

    void SetDefaultBackgroundColor(const Color& color) override {
        if (closed_) return;
        // Channels of 0–255 are scaled to GDK's 0.0–1.0: 255 gives 1.0 and 128 about 0.502.
        const GdkRGBA rgba{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
        webkit_web_view_set_background_color(view_, &rgba);
    }

    void SetAllowExternalDrop(bool allow) override {
        // Only a refusal acts; passing true leaves the view's drop handling as it is.
        if (!closed_ && !allow) gtk_drag_dest_unset(GTK_WIDGET(view_));
    }

    // BrowserWebView
    void Navigate(const std::u16string& uri) override {
        // Failures of this load reach the host later through load-failed and load-changed, not
        // through a return value.
        if (!closed_) webkit_web_view_load_uri(view_, Narrow(uri).c_str());
    }

    HResult NavigateWithHeaders(const std::u16string& uri,
                                const std::vector<HeaderPair>& headers) override {
        // Returns kPointer when closed and kFail for a request without a header set.
        // soup_message_headers_replace overwrites, so of two entries with the same name the later
        // value is sent.
        if (closed_) return kPointer;
        WebKitURIRequest* request = webkit_uri_request_new(Narrow(uri).c_str());
        SoupMessageHeaders* requestHeaders = webkit_uri_request_get_http_headers(request);
        if (!requestHeaders) {
            g_object_unref(request);
            return kFail;
        }
        for (const auto& header : headers)
            soup_message_headers_replace(requestHeaders, header.name.c_str(), header.value.c_str());
        webkit_web_view_load_request(view_, request);
        g_object_unref(request);
        return kOk;
    }

    void NavigateToString(const std::u16string& html) override {
        // No base address is given, so relative addresses in the string have no site to resolve
        // against.
        if (!closed_) webkit_web_view_load_html(view_, Narrow(html).c_str(), nullptr);
    }

    // Loaded from the loop: the host asks for it from inside the failed load's own signal.
    void ShowErrorDocument(const std::u16string& html, const std::u16string& failedUri) override {
        // Only a weak reference travels into the deferred call, so a browser destroyed in the
        // meantime is skipped rather than used.
        std::weak_ptr<WebKitBrowser> weak = weak_from_this();
        RunLater([weak, page = Narrow(html), uri = Narrow(failedUri)] {
            const auto self = weak.lock();
            if (!self || self->closed_) return;
            // In place of the failed address, so that reloading tries that address again.
            if (g_str_has_prefix(uri.c_str(), "http://") ||
                g_str_has_prefix(uri.c_str(), "https://"))
                webkit_web_view_load_alternate_html(self->view_, page.c_str(), uri.c_str(),
                                                    nullptr);
            else
                webkit_web_view_load_html(self->view_, page.c_str(), nullptr);
        });
    }

    // User scripts apply to documents created after this call; the current document is untouched.
    // Like the shim, they run at document start in every frame, and they are added after it.
    HResult AddScriptToExecuteOnDocumentCreated(const std::u16string& script) override {
        if (closed_) return kPointer;
        WebKitUserScript* userScript =
            webkit_user_script_new(Narrow(script).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contentManager_, userScript);
        webkit_user_script_unref(userScript);
        return kOk;
    }

    bool CanGoBack() override { return !closed_ && webkit_web_view_can_go_back(view_); }
    void GoBack() override {
        if (!closed_) webkit_web_view_go_back(view_);
    }
    void Reload() override {
        if (!closed_) webkit_web_view_reload(view_);
    }

    void ApplySettings(const PageSettings& settings) override {
        // Kept even on a closed browser, since OnContextMenu and OnZoomChanged read settings_.
        // With zoom control off, the zoom is reset here and OnZoomChanged snaps any later change
        // back to 1.0.
        settings_ = settings;
        if (closed_) return;
        WebKitSettings* engine = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(engine, settings.devToolsEnabled);
        if (!settings.zoomControlEnabled) webkit_web_view_set_zoom_level(view_, 1.0);
    }

    void PostWebMessageAsJson(const std::u16string& json) override {
        // The JSON text goes into the page as a single-quoted literal, relying on EscapeJsString
        // to keep it one literal. It is parsed inside Dispatch's try, so malformed JSON is dropped
        // silently in the page.
        Dispatch(u"JSON.parse('" + EscapeJsString(json) + u"')");
    }

    void PostWebMessageAsString(const std::u16string& text) override {
        // Page listeners receive it as event.data of type string.
        Dispatch(u"'" + EscapeJsString(text) + u"'");
    }

    void SetEventHandlers(WebViewEventHandlers handlers) override {
        handlers_ = std::move(handlers);
    }

    // The data is kept on the environment, so it applies to every view and web process of that
    // environment, not just this browser. A missing module gives the ENOENT error and leaves the
    // earlier filter data in force.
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

    // Empty when closed or when nothing is loaded. The mime type stays empty while there is no
    // response or it names none.
    ShownDocument CurrentDocument() override {
        ShownDocument shown;
        if (closed_) return shown;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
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

    // 0 until the web extension reports its process through OnUserMessage, and 0 again after that
    // process terminates.
    std::uint32_t BrowserProcessId() override { return processId_; }

private:
    // Both a failing JSON.parse and a throwing page listener happen inside the try and are
    // swallowed in the page. A document without the shim receives nothing. The script runs in the
    // top frame only, and its result is not collected.
    void Dispatch(const std::u16string& dataExpression) {
        if (closed_) return;
        const std::u16string script =
            u"(function(){var w=window.chrome&&window.chrome.webview;"
            u"if(w&&w.__pelnorDispatch){try{w.__pelnorDispatch(" +
            dataExpression + u");}catch(e){}}})();";
        webkit_web_view_evaluate_javascript(view_, Narrow(script).c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        Guard([&] {
            if (!self->handlers_.webMessageReceived) return;
            self->handlers_.webMessageReceived(
                MessageFromScript(webkit_javascript_result_get_js_value(result)));
        });
    }

    // The shim sends [kind, text, frame address]; anything else posted to the handler directly
    // is taken as a value (a string, or its JSON text).
    static WebMessage MessageFromScript(JSCValue* value) {
        // Examples: postMessage('hi') arrives as ['text','hi',''] and gives text "hi" with json
        // "\"hi\"". postMessage({a:1}) arrives as ['json','{"a":1}',''] and gives json {"a":1}
        // with empty text. A top-frame message carries '' as its frame, so frameUri is empty.
        WebMessage message;
        if (jsc_value_is_array(value)) {
            // Values fetched by index are new references, released on every path below.
            JSCValue* kind = jsc_value_object_get_property_at_index(value, 0);
            JSCValue* text = jsc_value_object_get_property_at_index(value, 1);
            JSCValue* frame = jsc_value_object_get_property_at_index(value, 2);
            if (jsc_value_is_string(frame)) {
                char* frameText = jsc_value_to_string(frame);
                message.frameUri = Wide(frameText);
                g_free(frameText);
            }
            g_object_unref(frame);
            if (jsc_value_is_string(kind) && jsc_value_is_string(text)) {
                char* kindText = jsc_value_to_string(kind);
                char* body = jsc_value_to_string(text);
                const std::u16string wideBody = Wide(body);
                if (g_strcmp0(kindText, "text") == 0) {
                    message.text = wideBody;
                    char* json = jsc_value_to_json(text, 0);
                    message.json = json ? Wide(json) : u"null";
                    g_free(json);
                } else {
                    message.json = wideBody;
                }
                g_free(kindText);
                g_free(body);
                g_object_unref(kind);
                g_object_unref(text);
                return message;
            }
            g_object_unref(kind);
            g_object_unref(text);
        }
        // Fallback for a value posted to the handler without the shim, or an array not in the
        // shim's shape. A string fills text, and every value gets its JSON: the number 5 gives
        // json "5", and a value JSON cannot express gives "null".
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            message.text = Wide(text);
            g_free(text);
        }
        char* json = jsc_value_to_json(value, 0);
        message.json = json ? Wide(json) : u"null";
        g_free(json);
        return message;
    }

    // Returning TRUE tells WebKit the decision was made here; FALSE leaves WebKit's default. Only
    // navigation, new-window and response decisions are looked at.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        gboolean handled = FALSE;
        Guard([&] {
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                // Engine-shown schemes keep the default decision.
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
                self->RequestNewWindow(Wide(uri));
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
                return;
            }
            // Only the response of a top-level document tells the top frame apart from its
            // frames: the navigation is judged there, before anything of it is shown.
            if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Subresources and frame documents pass untouched.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return;
            if (!self->handlers_.navigationStarting) return;
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            bool cancel = false;
            // The host sees the address the page asked for, even when the filter answered the
            // request through the private scheme. Setting cancel ignores the response, and the
            // resulting policy error is reported as kOperationCanceled.
            self->handlers_.navigationStarting(AddressBeforeAnswer(uri), cancel);
            if (cancel) {
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
            }
        });
        return handled;
    }

    // Returning null means WebKit creates no new view; the target address only goes to the host.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        Guard([&] {
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            self->RequestNewWindow(Wide(uri));
        });
        return nullptr;
    }

    void RequestNewWindow(std::u16string uri) {
        // Navigating from inside the engine's own signal is not safe; do it from the loop.
        std::weak_ptr<WebKitBrowser> weak = weak_from_this();
        // Holds a weak pointer, so a browser closed or destroyed before the loop runs is skipped.
        RunLater([weak, uri = std::move(uri)] {
            const auto self = weak.lock();
            if (self && !self->closed_ && self->handlers_.newWindowRequested)
                self->handlers_.newWindowRequested(uri);
        });
    }

    // STARTED clears the failure state of the previous load, and FINISHED, which also ends a
    // failed load, reports the outcome. Example: a name that does not resolve gives
    // navigationFailed with kHostNameNotResolved, then navigationCompleted(false,
    // kHostNameNotResolved). A good load calls only navigationCompleted(true, 0).
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        Guard([&] {
            if (event == WEBKIT_LOAD_STARTED) {
                self->loadFailed_ = false;
                self->certificateFailed_ = false;
            } else if (event == WEBKIT_LOAD_FINISHED) {
                const gchar* uri = webkit_web_view_get_uri(view);
                MarkTiming(std::string("load-finished ") + (uri ? uri : ""));
                // The failed address is unwrapped by AddressBeforeAnswer too, matching what
                // navigationStarting was given.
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
        // The failure is only recorded here; the host hears of it when load-changed reaches
        // FINISHED.
        self->loadFailed_ = true;
        self->failedUri_ = failingUri ? failingUri : "";
        // certificateFailed_ was set by OnTlsErrors if this load's certificate was rejected.
        self->failStatus_ = WebErrorFromLoadError(error, self->certificateFailed_);
        return TRUE;  // no engine error page; the windows decide what to show
    }

    static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // Set before the host is told, so the load-failed that follows maps to
        // kCertificateIsInvalid whatever error it carries.
        self->certificateFailed_ = true;
        Guard([&] {
            if (self->handlers_.serverCertificateErrorDetected)
                self->handlers_.serverCertificateErrorDetected(Wide(uri));
        });
        return FALSE;  // the load fails; it is never continued
    }

    // Each kind in the request is asked separately. Any deny wins; the request is allowed only if
    // every kind is allowed. Any other mix leaves it unhandled for WebKit's default, e.g. camera
    // allowed and microphone answered with neither allow nor deny.
    static gboolean OnPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                                 gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        gboolean handled = FALSE;
        Guard([&] {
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
            // Requests that are not for a camera or microphone are asked as a single kOther.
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
        // The web extension reports its process id under kWebProcessMessage, and other names
        // return FALSE so other handlers may take them. A parameter that is not a uint32 is
        // ignored, but the message is still claimed.
        if (g_strcmp0(webkit_user_message_get_name(message), kWebProcessMessage) != 0) return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32))
            self->processId_ = g_variant_get_uint32(parameters);
        return TRUE;
    }

    // A crashed or killed web process is started again by the next load; the browser as a
    // whole has not exited. The host hears of it from the loop, where loading again is safe.
    static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        self->processId_ = 0;
        // A termination requested through the API, as Close does, is not reported to the host.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        std::weak_ptr<WebKitBrowser> weak = self->weak_from_this();
        // The address is read now, while the signal runs, and handed to the host later from the
        // loop.
        RunLater([weak, uri = Wide(webkit_web_view_get_uri(view))] {
            const auto browser = weak.lock();
            if (browser && !browser->closed_ && browser->handlers_.pageProcessEnded)
                browser->handlers_.pageProcessEnded(uri);
        });
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer data) {
        // TRUE suppresses the menu, so the engine's context menu appears only while the settings
        // allow default context menus.
        return !static_cast<WebKitBrowser*>(data)->settings_.defaultContextMenusEnabled;
    }

    // The engine's own print dialog never opens; pages print through the host.
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

    static void OnZoomChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* self = static_cast<WebKitBrowser*>(data);
        // Setting 1.0 raises notify again, but the level then equals 1.0 and the handler does
        // nothing more.
        if (!self->settings_.zoomControlEnabled && webkit_web_view_get_zoom_level(view) != 1.0)
            webkit_web_view_set_zoom_level(view, 1.0);
    }

    std::shared_ptr<WebKitEnvironment> environment_;
    GtkContainer* parent_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* contentManager_ = nullptr;
    WebViewEventHandlers handlers_;
    PageSettings settings_;
    Bounds bounds_;
    std::uint32_t processId_ = 0;
    bool closed_ = false;
    bool loadFailed_ = false;
    bool certificateFailed_ = false;
    // A web_error code from WebErrorFromLoadError; meaningful only while loadFailed_ is set.
    int failStatus_ = 0;
    // The raw failing address, possibly an answer-scheme address that AddressBeforeAnswer unwraps
    // when reported.
    std::string failedUri_;
};

// One silent print; reports once, when the operation has finished.
struct PrintJob {
    PrintCompleted completed;
    // Set by the "failed" signal; "finished" follows and turns the flags into the reported result.
    bool failed = false;
    bool printerMissing = false;
};

// Prints what the view shows to the named printer without any dialog.
void StartSilentPrint(WebKitWebView* view, const std::u16string& printerName,
                      PrintCompleted completed) {
    // The operation and the job are both released in the "finished" handler; until then nothing
    // else refers to them.
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    GtkPrintSettings* settings = gtk_print_settings_new();
    // The printer is chosen by name, and print() is used rather than a dialog run, so no dialog
    // appears.
    gtk_print_settings_set_printer(settings, Narrow(printerName).c_str());
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);

    auto* job = new PrintJob{std::move(completed)};
    g_signal_connect(
        operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
            auto* printJob = static_cast<PrintJob*>(data);
            printJob->failed = true;
            printJob->printerMissing =
                g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND);
        }),
        job);
    g_signal_connect(operation, "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                         auto* printJob = static_cast<PrintJob*>(data);
                         HResult code = kOk;
                         PrintStatus status = PrintStatus::kSucceeded;
                         // A missing printer is reported as kOk with kPrinterUnavailable; other
                         // failures give kFail with kOtherError. Example: a failure with
                         // WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND sets both flags, and this first
                         // branch wins.
                         if (printJob->printerMissing) {
                             status = PrintStatus::kPrinterUnavailable;
                         } else if (printJob->failed) {
                             code = kFail;
                             status = PrintStatus::kOtherError;
                         }
                         // An unknown printer finishes inside print(); report from the loop.
                         RunLater([completed = std::move(printJob->completed), code, status] {
                             completed(code, status);
                         });
                         delete printJob;
                         g_object_unref(op);
                     }),
                     job);
    webkit_print_operation_print(operation);
}

void WebKitBrowser::PrintToPrinter(const std::u16string& printerName,
                                   std::function<void(HResult, PrintStatus)> completed) {
    // Even a closed browser reports through the loop, so completed always runs after this call has
    // returned.
    if (closed_) {
        RunLater([completed] { completed(kFail, PrintStatus::kOtherError); });
        return;
    }
    StartSilentPrint(view_, printerName, std::move(completed));
}

void WebKitBrowser::GetDocumentData(std::function<void(std::optional<std::string>)> done) {
    // The callback gets the main resource's raw bytes, or nullopt when closed, when nothing is
    // loaded or when reading fails. Either way it runs later, never inside this call.
    WebKitWebResource* resource = closed_ ? nullptr : webkit_web_view_get_main_resource(view_);
    if (!resource) {
        RunLater([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // A heap copy for the C callback, taken back in a unique_ptr so it is freed even when the
    // callback throws.
    auto* call = new std::function<void(std::optional<std::string>)>(std::move(done));
    webkit_web_resource_get_data(
        resource, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> callback(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            gsize length = 0;
            GError* error = nullptr;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                                &length, &error);
            std::optional<std::string> text;
            // Any error drops the bytes. Exactly length bytes are copied, so binary content with
            // zero bytes stays whole.
            if (bytes && !error) text.emplace(reinterpret_cast<const char*>(bytes), length);
            g_free(bytes);
            if (error) g_error_free(error);
            Guard([&] { (*callback)(std::move(text)); });
        },
        call);
}

// A frame's document printed on its own: loaded into a hidden view of the same web context
// (profile, request filter), without the host's page scripts or bridge (a page that prints on
// load must not ask again), then printed silently once it has loaded. Bounded in time.
class FramePrint {
public:
    // Time allowed from Start until printing is scheduled: 30000 ms, that is 30 seconds.
    static constexpr guint kLoadLimitMs = 30000;
    // Lets late layout and fonts settle after the load event before the pages are made.
    static constexpr guint kSettleMs = 300;

    // The job owns itself: made here and deleted from the loop by Finish, with no outside pointer.
    // The path runs load, LOAD_FINISHED, a 300 ms settle, silent print, Finish. A failed load or
    // the time limit jumps straight to Finish.
    static void Start(WebKitWebContext* context, const std::u16string& uri,
                      const std::u16string& printerName, PrintCompleted completed) {
        auto* job = new FramePrint(printerName, std::move(completed));
        job->window_ = gtk_offscreen_window_new();
        // The offscreen window gives the page a 1024×768 area to lay out in without showing
        // anything.
        gtk_window_set_default_size(GTK_WINDOW(job->window_), 1024, 768);
        // No user content manager is passed, so none of the host's scripts or message handler is
        // present in this view.
        job->view_ =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        g_object_set(webkit_web_view_get_settings(job->view_), "disable-web-security", TRUE,
                     nullptr);
        // The page's own print call never opens the engine's dialog here.
        g_signal_connect(
            job->view_, "print",
            G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }),
            nullptr);
        g_signal_connect(
            job->view_, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                static_cast<FramePrint*>(data)->loadFailed_ = true;
                return TRUE;
            }),
            job);
        g_signal_connect(job->view_, "load-changed", G_CALLBACK(&FramePrint::OnLoadChanged), job);
        gtk_container_add(GTK_CONTAINER(job->window_), GTK_WIDGET(job->view_));
        gtk_widget_show_all(job->window_);
        // The timer id is kept so Finish can remove it if the job ends first.
        job->limit_ = g_timeout_add(kLoadLimitMs, &FramePrint::OnLimit, job);
        webkit_web_view_load_uri(job->view_, Narrow(uri).c_str());
    }

private:
    FramePrint(const std::u16string& printerName, PrintCompleted completed)
        : printerName_(printerName), completed_(std::move(completed)) {}

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        // printing_ makes later FINISHED events, such as a page navigating itself after load, be
        // ignored once a print is scheduled.
        if (event != WEBKIT_LOAD_FINISHED || job->printing_) return;
        if (job->loadFailed_) {
            job->Finish(kFail, PrintStatus::kOtherError);
            return;
        }
        job->printing_ = true;
        // This timer's id is not kept; OnSettled checks done_ instead.
        g_timeout_add(kSettleMs, &FramePrint::OnSettled, job);
    }

    static gboolean OnSettled(gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        if (job->done_) return G_SOURCE_REMOVE;
        // The print's completion calls Finish, which reports to the host and schedules the job's
        // deletion.
        StartSilentPrint(job->view_, job->printerName_,
                         [job](HResult code, PrintStatus status) { job->Finish(code, status); });
        return G_SOURCE_REMOVE;
    }

    static gboolean OnLimit(gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        // Cleared first because this source ends by returning G_SOURCE_REMOVE, so Finish must not
        // remove it a second time.
        job->limit_ = 0;
        // A print already under way reports on its own.
        if (!job->printing_) job->Finish(kFail, PrintStatus::kOtherError);
        return G_SOURCE_REMOVE;
    }

    // Reports once; the hidden view goes from the loop, outside its own signals.
    void Finish(HResult code, PrintStatus status) {
        // done_ turns every later path, such as the time limit or a second completion, into a
        // no-op.
        if (done_) return;
        done_ = true;
        if (limit_) g_source_remove(limit_);
        limit_ = 0;
        g_signal_handlers_disconnect_by_data(view_, this);
        PrintCompleted completed = std::move(completed_);
        Guard([&] { completed(code, status); });
        // Deletion waits for the loop because Finish may run inside a signal of the view the
        // destructor destroys.
        RunLater([this] { delete this; });
    }

    ~FramePrint() {
        // Destroying the window also destroys the view it contains.
        if (window_) gtk_widget_destroy(window_);
    }

    std::u16string printerName_;
    PrintCompleted completed_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Id of the time-limit source; 0 once it has fired or been removed.
    guint limit_ = 0;
    bool loadFailed_ = false;
    bool printing_ = false;
    bool done_ = false;
};

void WebKitBrowser::PrintAddressToPrinter(const std::u16string& uri,
                                          const std::u16string& printerName,
                                          PrintCompleted completed) {
    // A closed browser reports failure from the loop. Otherwise the address loads in a hidden view
    // on the same context, sharing this profile's storage and request filter.
    if (closed_) {
        RunLater([completed] { completed(kFail, PrintStatus::kOtherError); });
        return;
    }
    FramePrint::Start(environment_->Context(), uri, printerName, std::move(completed));
}

HResult WebKitEnvironment::CreateController(ParentWindow parent, ControllerCompleted completed) {
    // Only a GtkContainer is accepted, and a reference keeps it alive until the deferred creation.
    // completed always runs from the loop: with kFail and a null browser when the environment is
    // gone, the container is being destroyed, a GtkBin already has a child, or construction
    // throws. kOk here only means the request was queued.
    if (!parent.handle || !GTK_IS_CONTAINER(parent.handle)) return kInvalidArg;
    std::weak_ptr<WebKitEnvironment> weak = weak_from_this();
    auto* container = GTK_CONTAINER(parent.handle);
    g_object_ref(container);
    RunLater([weak, container, completed] {
        const auto self = weak.lock();
        std::shared_ptr<WebKitBrowser> browser;
        HResult result = kFail;
        // A container that is going away, or a single-child container that is already full,
        // cannot take the view.
        const bool usable = !gtk_widget_in_destruction(GTK_WIDGET(container)) &&
                            !(GTK_IS_BIN(container) && gtk_bin_get_child(GTK_BIN(container)));
        if (self && usable) {
            try {
                browser = std::make_shared<WebKitBrowser>(self, container);
                result = kOk;
            } catch (...) {
                browser.reset();
            }
        }
        g_object_unref(container);
        completed(result, browser);
    });
    return kOk;
}

// ---------------------------------------------------------------------------------------------

class WebKitPlatform : public BrowserPlatform {
public:
    // A non-empty folder yields nullopt. Otherwise the result is the linked WebKitGTK runtime's
    // major, minor and micro numbers joined with dots.
    std::optional<std::u16string> AvailableBrowserVersion(
        const std::u16string& browserFolder) override {
        // Linux has no private runtime folder format; only the linked engine counts.
        if (!browserFolder.empty()) return std::nullopt;
        return FromUtf8(std::to_string(webkit_get_major_version()) + "." +
                        std::to_string(webkit_get_minor_version()) + "." +
                        std::to_string(webkit_get_micro_version()));
    }

    HResult CreateEnvironment(const EnvironmentOptions& options,
                              EnvironmentCompleted completed) override {
        // Only an empty user-data folder is refused at once. Otherwise completion arrives from the
        // loop: kOk with the environment, or kFail with null if construction threw.
        if (options.userDataFolder.empty()) return kInvalidArg;
        RunLater([options, completed] {
            std::shared_ptr<WebKitEnvironment> environment;
            try {
                environment = std::make_shared<WebKitEnvironment>(options);
            } catch (...) {
                environment.reset();
            }
            completed(environment ? kOk : kFail, environment);
        });
        return kOk;
    }

    // The :: reaches the global ExecutableFolder, not this member.
    std::u16string ExecutableFolder() override { return ::ExecutableFolder().u16string(); }

    bool IsDirectory(const std::u16string& path) override {
        std::error_code error;
        // The error_code overload turns failures into false instead of throwing.
        return std::filesystem::is_directory(std::filesystem::path(path), error);
    }

    bool IsFile(const std::u16string& path) override {
        std::error_code error;
        // status follows symlinks. Anything existing that is not a directory counts as a file,
        // device or socket included, and a stat error gives false.
        const auto status = std::filesystem::status(std::filesystem::path(path), error);
        return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
    }

    HResult CreateFolder(const std::u16string& path) override {
        std::error_code error;
        // An existing folder is not an error; create_directory reports it by returning false. A
        // missing parent is an error, and its errno value becomes the HResult.
        std::filesystem::create_directory(std::filesystem::path(path), error);
        if (error) return HResultFromSystemError(static_cast<std::uint32_t>(error.value()));
        return kOk;
    }

    HResult WriteTestFile(const std::u16string& folder) override {
        const auto file = std::filesystem::path(folder) / ".tavlin_write_test";
        // Proves the folder is writable by creating, closing and deleting a hidden file with
        // owner-only permissions. O_TRUNC lets a leftover from an earlier run be reused.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int code = errno;
            // An errno of 0 after a failed open falls back to kFail.
            return code ? HResultFromSystemError(static_cast<std::uint32_t>(code)) : kFail;
        }
        ::close(fd);
        ::unlink(file.c_str());
        return kOk;
    }

    // The host's browser settings (user-data folder, browser folder, arguments) reach WebKitGTK
    // through the environment options of CreateEnvironment. They are kept here and never put
    // into the process environment, where they would mean nothing and be inherited by every
    // program the player starts.
    bool SetEnvironmentVariable(const std::u16string& name, const std::u16string& value) override {
        browserSettings_[name] = value;
        return true;
    }

    std::uint32_t CurrentProcessId() override { return static_cast<std::uint32_t>(::getpid()); }
    std::uint64_t TickCount64() override {
        // Monotonic microseconds divided by 1000: milliseconds from an arbitrary start, unaffected
        // by wall-clock changes.
        return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
    }
    void SleepMs(int milliseconds) override {
        // Zero or negative durations return at once; 250 becomes 250000 microseconds.
        if (milliseconds > 0) g_usleep(static_cast<gulong>(milliseconds) * 1000);
    }

    bool NetworkAvailable() override {
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        // With no network monitor available, the network is assumed to be up.
        return !monitor || g_network_monitor_get_network_available(monitor);
    }

    bool IsWindow(ParentWindow parent) override {
        return parent.handle && GTK_IS_CONTAINER(parent.handle);
    }

    bool IsMinimized(ParentWindow parent) override {
        if (!IsWindow(parent)) return false;
        // The toplevel's GdkWindow is checked; before it is realized there is none, and the answer
        // is false.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(parent.handle));
        GdkWindow* window = gtk_widget_get_window(top);
        return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED);
    }

    Bounds ClientRect(ParentWindow parent) override {
        if (!IsWindow(parent)) return {};
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(parent.handle), &allocation);
        // The rectangle starts at 0,0 and takes the container's allocated width and height.
        return {0, 0, allocation.width, allocation.height};
    }

    PumpResult PumpOnce() override {
        const UiPumpResult result = PumpUiOnce();
        // Only a quit is passed on, with its exit code; every other outcome gives a default
        // PumpResult.
        if (result.outcome == UiPumpOutcome::kQuit)
            return {PumpOutcome::kQuit, result.exitCode, kOk};
        return {};
    }

    void PostQuit(int exitCode) override { PostUiQuit(exitCode); }
    // Wakes the default main context, whichever parent is given.
    void WakeLoop(ParentWindow) override { g_main_context_wakeup(nullptr); }

    void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                            int timeoutMs) override {
        // exited is checked once, before waiting; after that only the process ending or the
        // deadline stops the wait. A pidfd becomes readable when its process exits. A negative
        // timeout becomes 0, so the loop ends without polling.
        if (exited()) return;
        if (processId == 0) return;  // nothing else could end the wait early
        const int fd =
            static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
        if (fd < 0) return;  // already gone
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // The remaining time is recomputed each round, so a retry after EINTR waits only for
            // what is left of the deadline.
            if (left <= 0) break;
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left));
            if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        }
        ::close(fd);
    }

private:
    // Filled by SetEnvironmentVariable; a repeated name overwrites the earlier value.
    std::map<std::u16string, std::u16string> browserSettings_;
};

}  // namespace

BrowserPlatform& DefaultBrowserPlatform() {
    // A function-local static, built on the first call and shared by every caller for the rest of
    // the program.
    static WebKitPlatform platform;
    return platform;
}

}  // namespace WebView
