#pragma once
// Names shared by the browser host's WebKitGTK adapter (UI process) and its request-filter
// extension (web process).

namespace WebView {

// Folder beside the executable that holds the extension module, and the module's file name.
inline constexpr char kWebExtensionFolder[] = "web-extensions";
inline constexpr char kWebExtensionModule[] = "libpelnor_request_filter.so";

// Private scheme whose requests the UI process answers with an empty text/plain response:
// "<scheme>://answer/<status>?<the original address, URI-escaped>".
inline constexpr char kAnswerScheme[] = "pelnor-answer";
inline constexpr char kAnswerUriPrefix[] = "pelnor-answer://answer/";

// UI process to extension: the filter settings as JSON text (string parameter).
inline constexpr char kFilterSettingsMessage[] = "pelnor.filter-settings";
// Extension to UI process, once per page: the web process's id (uint32 parameter).
inline constexpr char kWebProcessMessage[] = "pelnor.web-process";

// Synchronous XMLHttpRequests are loaded by WebKit's network process, which follows their
// redirects without asking the web process again; a document-start script in every frame marks
// them with this token in the Content-Language header (a CORS-safelisted header, so the mark
// changes nothing about the request's cross-origin checks), and the filter takes it out again.
inline constexpr char kUnseenRedirectsMark[] = "pelnor-sync";
inline constexpr char kUnseenRedirectsMarkHeader[] = "Content-Language";
inline constexpr char kMarkSynchronousRequestsScript[] =
    "(() => { try {"
    " const proto = XMLHttpRequest.prototype, open = proto.open, set = proto.setRequestHeader;"
    " proto.open = function (method, url, async) {"
    "  const result = open.apply(this, arguments);"
    "  if (arguments.length > 2 && !async) {"
    "   try { set.call(this, 'Content-Language', 'pelnor-sync'); } catch (e) {}"
    "  }"
    "  return result;"
    " };"
    "} catch (e) {} })();";

// Name of the script message handler behind window.chrome.webview.postMessage, for a frame
// that may not open the bridge's prompts (a sandboxed frame, a page being left).
inline constexpr char kWebMessageHandler[] = "pelnorHost";

}  // namespace WebView
