// A window with the real browser host that shows one page with the chosen page scripts, as the
// init screen and the player do, and starts the print flow when the page asks to print. Every
// web message it receives is written to stdout as "message: TEXT" (line breaks as "\n").
//
//   page_shell --url URL --scripts loader,print,watermark,printbtn,nav
//              [--watermark-file PATH] [--user-data FOLDER]

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/web_view_host.h"
#include "platform/ui_loop.h"
#include "ui/page_scripts.h"
#include "ui/web_messages.h"
#include "util/text.h"

namespace {

struct Options {
    std::string url;
    std::string scripts;
    std::string watermarkFile;
    std::string userData = "/tmp/pelnor-page-shell";
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--url") o.url = value;
        if (name == "--scripts") o.scripts = value;
        if (name == "--watermark-file") o.watermarkFile = value;
        if (name == "--user-data") o.userData = value;
    }
    return o;
}

bool Has(const std::string& list, const std::string& name) {
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

void Log(const std::string& text) {
    std::string line;
    for (char c : text) line += (c == '\n') ? std::string("\\n") : std::string(1, c);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    const Options options = ParseOptions(argc, argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Print Page Shell");
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 700);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { PostUiQuit(0); }),
                     nullptr);
    gtk_widget_show_all(window);

    // Pages come from loopback, which counts as the platform; a fixed identity lets them load.
    WebView::WebViewHost host(
        WebView::DefaultBrowserPlatform(),
        [] {
            return std::optional<std::vector<WebView::HeaderPair>>(
                std::vector<WebView::HeaderPair>{{"X-Pelnor-Test", "1"}});
        },
        &WebView::SystemPrintDialog);
    host.portalAddressSource = [] { return std::u16string(u"http://127.0.0.1"); };
    host.onWebMessage = [&host](const std::u16string& message) {
        Log("message: " + ToUtf8(message));
        if (IsPrintRequestMessage(message)) host.ShowSystemPrintDialog();
    };
    host.onInitialized = [&](bool ok, WebView::HResult result) {
        Log(std::string("initialized: ") + (ok ? "ok" : "failed ") +
            ToUtf8(WebView::FormatHResult(result)));
        if (!ok) return;
        host.ApplyPageSettings();
        if (Has(options.scripts, "loader"))
            host.AddDocumentCreatedScript(std::u16string(kLoaderScript));
        if (Has(options.scripts, "print"))
            host.AddDocumentCreatedScript(std::u16string(kPrintRedirectScript));
        if (Has(options.scripts, "nav"))
            host.AddDocumentCreatedScript(std::u16string(kNavigationBarScript));
        if (!options.watermarkFile.empty()) {
            // As the player does: the watermark also goes on what is printed.
            std::ifstream in(options.watermarkFile, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            host.documentWatermarkText = FromUtf8(text.str());
            if (Has(options.scripts, "watermark"))
                host.AddDocumentCreatedScript(BuildWatermarkScript(host.documentWatermarkText));
        }
        if (Has(options.scripts, "printbtn"))
            host.AddDocumentCreatedScript(std::u16string(kPrintButtonScript));
        host.Navigate(FromUtf8(options.url));
    };
    if (!host.Initialize(WebView::ParentWindow{window}, FromUtf8(options.userData), 1)) {
        Log("initialize failed: " + ToUtf8(host.statusText));
        return 3;
    }
    const int code = RunUiLoop();
    host.Shutdown(5000);
    return code;
}
