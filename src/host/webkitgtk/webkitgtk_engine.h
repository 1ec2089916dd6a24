#pragma once
// The pieces of the WebKitGTK browser engine adapter that its files share: the environment (web
// context, data manager, the request filter's private scheme), the view, silent printing and
// the messages between the host, its pages and the request-filter extension.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/browser_engine.h"
#include "util/glib_owned.h"
#include "util/text.h"

namespace WebView::WebKitGtk {

inline std::string Narrow(const std::u16string& text) {
    return ToUtf8(text);
}
inline std::u16string Wide(const char* text) {
    return text ? FromUtf8(text) : std::u16string();
}

// Where the request-filter extension module lies, beside the executable.
std::filesystem::path WebExtensionFolder();

// --- environment ------------------------------------------------------------------------------

class WebKitEnvironment : public BrowserEnvironment,
                          public std::enable_shared_from_this<WebKitEnvironment> {
public:
    explicit WebKitEnvironment(const EnvironmentOptions& options);

    // The handles release the context and its data manager; the context may outlive this
    // object (a view still holds it), so it must not call back here any more.
    ~WebKitEnvironment() override { g_signal_handlers_disconnect_by_data(context_.get(), this); }

    HResult CreateController(ParentWindow parent, ControllerCompleted completed) override;

    std::uint64_t AddBrowserProcessExited(std::function<void()> handler) override {
        const std::uint64_t token = nextToken_++;
        exitHandlers_[token] = std::move(handler);
        return token;
    }

    void RemoveBrowserProcessExited(std::uint64_t token) override { exitHandlers_.erase(token); }

    // The browser's process of this environment ended (or none runs any more).
    void NotifyProcessExited();

    // Keeps the extension's data for web processes started later and sends it to running ones.
    void SetExtensionData(const std::string& json);

    WebKitWebContext* Context() const { return context_.get(); }

private:
    static void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer);
    static void OnInitializeWebExtensions(WebKitWebContext* context, gpointer data);

    OwnedObject<WebKitWebsiteDataManager> dataManager_;
    OwnedObject<WebKitWebContext> context_;
    std::string extensionData_;
    std::map<std::uint64_t, std::function<void()>> exitHandlers_;
    std::uint64_t nextToken_ = 1;
};

// --- view -------------------------------------------------------------------------------------

// A web view of the environment placed in the parent container.
std::shared_ptr<BrowserController> CreateBrowserView(std::shared_ptr<WebKitEnvironment> environment,
                                                     GtkContainer* parent);

// --- printing ---------------------------------------------------------------------------------

// Prints what the view shows to the named printer without any dialog; reports once, from the
// loop.
void PrintViewSilently(WebKitWebView* view, const std::u16string& printerName,
                       PrintCompleted completed);

// Loads the address into a hidden view of the context and prints it silently once loaded.
void PrintAddressSilently(WebKitWebContext* context, const std::u16string& uri,
                          const std::u16string& printerName, PrintCompleted completed);

// Reads the bytes of the document the view shows; nothing when the view (or its document) is
// missing. Reports once, from the loop.
void ReadMainResource(WebKitWebView* view, std::function<void(std::optional<std::string>)> done);

// --- messages between the host, its pages and the request-filter extension --------------------

// Page script that gives every frame window.chrome.webview (postMessage to the host, `message`
// events from it).
extern const char kWebMessageBridgeScript[];

// Page script that has the engine's PDF viewer show a document that reached it before the
// viewer was ready.
extern const char kPdfViewerOpenGuardScript[];

// The message a page posted through the bridge (or straight to the handler).
WebMessage MessageFromScript(JSCValue* value);

// What the bridge answers a prompt of its own with.
extern const char kBridgeMark[];

// Whether a prompt is one of the bridge's, which carry the page's messages.
bool IsBridgePrompt(const char* prompt);

// The message a bridge's prompt carries; nothing for a page's own prompt or one not whole.
std::optional<WebMessage> MessageFromBridgePrompt(const char* prompt);

// The web process's id from the extension's hello; nothing for any other message.
std::optional<std::uint32_t> WebProcessIdFromMessage(WebKitUserMessage* message);

// Sends the request filter's data to the extensions of every running web process.
void SendFilterSettings(WebKitWebContext* context, const std::string& json);

// Gives web processes started later their extension and its data.
void PrepareWebExtensions(WebKitWebContext* context, const std::string& json);

}  // namespace WebView::WebKitGtk
