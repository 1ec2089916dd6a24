// The messages between the host, its pages and the request-filter extension in the web
// process: the page bridge's script and what it posts, the web process's hello, and the
// filter's data.

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/web_extension_protocol.h"
#include "host/webkitgtk/webkitgtk_engine.h"
#include "util/glib_owned.h"

namespace WebView::WebKitGtk {

// Gives pages window.chrome.webview: postMessage to the host and `message` events from it.
// Strings travel as strings, other values as their JSON text made in the page (so that the
// members keep the page's order). Every frame has it, so that the page scripts of a frame (the
// lesson inside the frame page, the PDF viewer) reach the host too; a frame's messages carry
// the frame's address.
//
// A message travels as the text of a prompt the host answers at once, without showing it: plain
// text, so that the UI process never has to start a script engine of its own to read it (about
// 6 MiB). Where a page may not open a prompt (a sandboxed frame, a page being left) it goes to
// the engine's script message handler instead.
#define PELNOR_BRIDGE_MARK "pelnor-message:"
extern const char kWebMessageBridgeScript[];
const char kWebMessageBridgeScript[] = R"JS((function () {
  if (window.chrome && window.chrome.webview && window.chrome.webview.__pelnorDispatch) return;
  var target = new EventTarget();
  var frameUri = window === window.top ? '' : String(location.href);
  // Kept before the page's own scripts run, which may replace it.
  var ask = window.prompt;
  var webview = {
    postMessage: function (message) {
      var isText = typeof message === 'string';
      // A lone surrogate half would cut the text short on its way out of the engine.
      if (isText && message.toWellFormed) message = message.toWellFormed();
      var json = JSON.stringify(message);
      if (json === undefined) json = 'null';
      if (json.toWellFormed) json = json.toWellFormed();
      var kind = isText ? 'text' : 'json';
      var answer = null;
      try {
        // Percent-encoded: the engine turns backslashes in a prompt's text into yen signs on
        // pages in a Japanese encoding.
        answer = ask.call(window, ')JS" PELNOR_BRIDGE_MARK R"JS(' +
                          encodeURIComponent(kind + '\n' + frameUri + '\n' + json));
      } catch (e) {}
      if (answer === ')JS" PELNOR_BRIDGE_MARK R"JS(') return;
      window.webkit.messageHandlers.pelnorHost.postMessage([kind, isText ? message : json, frameUri]);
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

const char kBridgeMark[] = PELNOR_BRIDGE_MARK;
#undef PELNOR_BRIDGE_MARK

bool IsBridgePrompt(const char* prompt) {
    return prompt && g_str_has_prefix(prompt, kBridgeMark);
}

std::optional<WebMessage> MessageFromBridgePrompt(const char* prompt) {
    if (!IsBridgePrompt(prompt)) return std::nullopt;
    const OwnedText decoded(g_uri_unescape_string(prompt + sizeof kBridgeMark - 1, nullptr));
    if (!decoded) return std::nullopt;
    const std::string_view rest(decoded.get());
    const auto kindEnd = rest.find('\n');
    const auto frameEnd =
        kindEnd == std::string_view::npos ? kindEnd : rest.find('\n', kindEnd + 1);
    if (frameEnd == std::string_view::npos) return std::nullopt;
    WebMessage message;
    const std::string_view kind = rest.substr(0, kindEnd);
    message.frameUri = FromUtf8(rest.substr(kindEnd + 1, frameEnd - kindEnd - 1));
    const std::string_view json = rest.substr(frameEnd + 1);
    message.json = FromUtf8(json);
    if (kind == "text") {
        const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_string()) message.text = FromUtf8(parsed.get_ref<const std::string&>());
    }
    return message;
}

namespace {

std::u16string WideText(JSCValue* value) {
    const OwnedText text(jsc_value_to_string(value));
    return Wide(text.get());
}

std::u16string JsonText(JSCValue* value) {
    const OwnedText json(jsc_value_to_json(value, 0));
    return json ? Wide(json.get()) : u"null";
}

}  // namespace

// The bridge sends [kind, text, frame address]; anything else posted to the handler directly
// is taken as a value (a string, or its JSON text).
WebMessage MessageFromScript(JSCValue* value) {
    WebMessage message;
    if (jsc_value_is_array(value)) {
        const auto kind = AdoptObject(jsc_value_object_get_property_at_index(value, 0));
        const auto text = AdoptObject(jsc_value_object_get_property_at_index(value, 1));
        const auto frame = AdoptObject(jsc_value_object_get_property_at_index(value, 2));
        if (jsc_value_is_string(frame.get())) message.frameUri = WideText(frame.get());
        if (jsc_value_is_string(kind.get()) && jsc_value_is_string(text.get())) {
            const OwnedText kindText(jsc_value_to_string(kind.get()));
            const std::u16string wideBody = WideText(text.get());
            if (g_strcmp0(kindText.get(), "text") == 0) {
                message.text = wideBody;
                message.json = JsonText(text.get());
            } else {
                message.json = wideBody;
            }
            return message;
        }
    }
    if (jsc_value_is_string(value)) message.text = WideText(value);
    message.json = JsonText(value);
    return message;
}

std::optional<std::uint32_t> WebProcessIdFromMessage(WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), kWebProcessMessage) != 0)
        return std::nullopt;
    GVariant* parameters = webkit_user_message_get_parameters(message);  // lent
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32))
        return g_variant_get_uint32(parameters);
    return 0;  // the hello without a usable id
}

void SendFilterSettings(WebKitWebContext* context, const std::string& json) {
    // The message and its parameters are floating: sending takes them.
    WebKitUserMessage* message =
        webkit_user_message_new(kFilterSettingsMessage, g_variant_new_string(json.c_str()));
    webkit_web_context_send_message_to_all_extensions(context, message);
}

void PrepareWebExtensions(WebKitWebContext* context, const std::string& json) {
    webkit_web_context_set_web_extensions_directory(context, WebExtensionFolder().string().c_str());
    // A floating variant: the context takes it.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_string(json.c_str()));
}

}  // namespace WebView::WebKitGtk
