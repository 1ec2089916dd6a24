// The browser environment on WebKitGTK 4.1: each host gets its own web context with its own
// data manager (data and cache in the host's user-data folder). Requests are filtered in the
// web process by the request-filter extension; its plain answers are served here through a
// private scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/web_extension_protocol.h"
#include "host/webkitgtk/webkitgtk_engine.h"
#include "platform/executable_path.h"
#include "util/glib_later.h"
#include "util/glib_owned.h"
#include "util/timing_marks.h"
#include "util/trace.h"

namespace WebView::WebKitGtk {

namespace {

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

void AnswerSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    int status = 0;
    if (path) status = std::atoi(path[0] == '/' ? path + 1 : path);
    const char* reason = AnswerReason(status);
    if (!reason) {
        status = 404;
        reason = "Not Found";
    }
    const auto body = AdoptObject(g_memory_input_stream_new());
    const auto response = AdoptObject(webkit_uri_scheme_response_new(body.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", "text/plain");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::filesystem::path WebExtensionFolder() {
    return ExecutableFolder() / kWebExtensionFolder;
}

WebKitEnvironment::WebKitEnvironment(const EnvironmentOptions& options) {
    const std::string folder = Narrow(options.userDataFolder);
    const std::string cache = (std::filesystem::path(folder) / "cache").string();
    dataManager_ = AdoptObject(webkit_website_data_manager_new(
        "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    // Pages reach their servers directly, and a bad certificate fails the load.
    webkit_website_data_manager_set_network_proxy_settings(
        dataManager_.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    webkit_website_data_manager_set_tls_errors_policy(dataManager_.get(),
                                                      WEBKIT_TLS_ERRORS_POLICY_FAIL);
    context_ = AdoptObject(webkit_web_context_new_with_website_data_manager(dataManager_.get()));
    webkit_web_context_register_uri_scheme(context_.get(), kAnswerScheme, AnswerSchemeRequest,
                                           nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context_.get()), kAnswerScheme);
    g_signal_connect(context_.get(), "initialize-web-extensions",
                     G_CALLBACK(&WebKitEnvironment::OnInitializeWebExtensions), this);
    // Saving is refused in every window (the page scripts block the save keys), so no
    // download ever runs either: the PDF viewer's Save button or a download link would
    // otherwise write protected content, unwatermarked, into the user's folders.
    g_signal_connect(context_.get(), "download-started", G_CALLBACK(&RefuseDownload), nullptr);
    MarkTiming("step environment-created");
}

void WebKitEnvironment::NotifyProcessExited() {
    const auto handlers = exitHandlers_;
    for (const auto& [token, handler] : handlers) Guarded("browser process exited", handler);
}

void WebKitEnvironment::SetExtensionData(const std::string& json) {
    extensionData_ = json;
    SendFilterSettings(context_.get(), json);
}

void WebKitEnvironment::RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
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

void WebKitEnvironment::OnInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
    PrepareWebExtensions(context, static_cast<WebKitEnvironment*>(data)->extensionData_);
}

HResult WebKitEnvironment::CreateController(ParentWindow parent, ControllerCompleted completed) {
    if (!parent.handle || !GTK_IS_CONTAINER(parent.handle)) return kInvalidArg;
    std::weak_ptr<WebKitEnvironment> weak = weak_from_this();
    // The container is kept until the call below has run, however it ends.
    std::shared_ptr<GtkContainer> kept = RetainObject(GTK_CONTAINER(parent.handle));
    RunLater([weak, kept, completed] {
        GtkContainer* container = kept.get();
        const auto self = weak.lock();
        std::shared_ptr<BrowserController> browser;
        HResult result = kFail;
        // A container that is going away, or a single-child container that is already full,
        // cannot take the view.
        const bool usable = !gtk_widget_in_destruction(GTK_WIDGET(container)) &&
                            !(GTK_IS_BIN(container) && gtk_bin_get_child(GTK_BIN(container)));
        if (self && usable) {
            try {
                browser = CreateBrowserView(self, container);
                result = kOk;
            } catch (...) {
                TraceCurrentException("create web view");
                browser.reset();
            }
        }
        completed(result, browser);
    });
    return kOk;
}

}  // namespace WebView::WebKitGtk
