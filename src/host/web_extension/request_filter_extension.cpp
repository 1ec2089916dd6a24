// The request filter inside WebKit's web process: every request of every frame and worker of a
// page passes through send-request, where the filter's decision sets the headers or rewrites
// the request to the private answer scheme that the UI process answers.

#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/request_filter.h"
#include "host/web_extension_protocol.h"
#include "util/glib_owned.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

using WebView::FilterDecision;
using WebView::RequestFilterSettings;

// The latest settings from the UI process; nothing goes out before they arrived.
std::optional<RequestFilterSettings> g_settings;

void ApplySettingsText(const char* json) {
    if (!json) return;
    if (auto parsed = WebView::ParseFilterSettings(json)) g_settings = std::move(*parsed);
}

// Takes the synchronous-request mark out of the request; true when it was there.
bool TakeUnseenRedirectsMark(SoupMessageHeaders* headers) {
    if (!headers) return false;
    const char* value = soup_message_headers_get_list(headers, WebView::kUnseenRedirectsMarkHeader);
    if (!value || !strstr(value, WebView::kUnseenRedirectsMark)) return false;
    // Whatever the page set itself stays; only the mark goes.
    std::string kept;
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> items(g_strsplit(value, ",", -1),
                                                               &g_strfreev);
    for (gchar** item = items.get(); item && *item; ++item) {
        const std::string token = g_strstrip(*item);
        if (token.empty() || token == WebView::kUnseenRedirectsMark) continue;
        kept += (kept.empty() ? "" : ", ") + token;
    }
    if (kept.empty())
        soup_message_headers_remove(headers, WebView::kUnseenRedirectsMarkHeader);
    else
        soup_message_headers_replace(headers, WebView::kUnseenRedirectsMarkHeader, kept.c_str());
    return true;
}

bool IsDocumentRequest(SoupMessageHeaders* headers) {
    if (!headers) return false;
    const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest");
    return destination &&
           (g_strcmp0(destination, "document") == 0 || g_strcmp0(destination, "iframe") == 0 ||
            g_strcmp0(destination, "frame") == 0);
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    try {
        const char* uri = webkit_uri_request_get_uri(request);
        if (!uri || g_str_has_prefix(uri, WebView::kAnswerUriPrefix)) return FALSE;
        if (!g_settings) return TRUE;  // cancel: the filter's data has not arrived

        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        const bool redirectsUnseen = TakeUnseenRedirectsMark(headers);
        const FilterDecision decision = WebView::DecideRequest(
            *g_settings, FromUtf8(uri), IsDocumentRequest(headers), redirectsUnseen);
        if (decision.answered) {
            // The original address rides along so that the host still sees where the page
            // meant to go.
            const OwnedText original(g_uri_escape_string(uri, nullptr, FALSE));
            const std::string answer = std::string(WebView::kAnswerUriPrefix) +
                                       std::to_string(decision.status) + "?" + original.get();
            webkit_uri_request_set_uri(request, answer.c_str());
            return FALSE;
        }
        if ((decision.stripIdentity || !decision.stripHeaders.empty()) && headers) {
            std::vector<std::string> names;
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char*, gpointer data) {
                    static_cast<std::vector<std::string>*>(data)->push_back(name);
                },
                &names);
            for (const auto& name : names) {
                bool strip = decision.stripIdentity && WebView::IsIdentityOrSecretHeaderName(name);
                for (const auto& ruleName : decision.stripHeaders)
                    strip = strip || g_ascii_strcasecmp(ruleName.c_str(), name.c_str()) == 0;
                if (strip) soup_message_headers_remove(headers, name.c_str());
            }
        }
        if (!decision.setHeaders.empty()) {
            // A request without HTTP headers cannot carry the identity: it must not go out.
            if (!headers) return TRUE;
            for (const auto& header : decision.setHeaders)
                soup_message_headers_replace(headers, header.name.c_str(), header.value.c_str());
        }
        return FALSE;
    } catch (...) {
        // A request the filter could not judge does not go out.
        TraceCurrentException("request filter");
        return TRUE;
    }
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
    // Lets the host wait for this process when it shuts down. The message and its parameters
    // are floating: sending takes them.
    WebKitUserMessage* message = webkit_user_message_new(
        WebView::kWebProcessMessage, g_variant_new_uint32(static_cast<guint32>(getpid())));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

gboolean OnUserMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), WebView::kFilterSettingsMessage) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        Guarded("filter settings",
                [&] { ApplySettingsText(g_variant_get_string(parameters, nullptr)); });
    }
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* data) {
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
        Guarded("filter settings", [&] { ApplySettingsText(g_variant_get_string(data, nullptr)); });
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}
