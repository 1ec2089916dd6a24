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

// Name of the script message handler behind window.chrome.webview.postMessage.
inline constexpr char kWebMessageHandler[] = "pelnorHost";

}  // namespace WebView
