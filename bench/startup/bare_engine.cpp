// The start-up benchmark's reference: the least a program can do to show an address with
// WebKitGTK. One 1280 x 720 window, one web view with the engine's defaults, the address loaded
// at once. It marks "load-committed <uri>" and "load-finished <uri>" in PELNOR_TIMING_FILE exactly
// as the player does, so that both are timed by the same clock and the same event.
//
// Given the page the player shows (--html FILE: a page loaded from memory instead of the address;
// --script FILE: a script run in every document at its start), it shows that page the same least
// way, so that the benchmark can tell what the page itself costs from what the player adds.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::FILE* g_timingFile = nullptr;

void Mark(const char* event, const char* detail) {
    if (!g_timingFile) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(g_timingFile, "%lld %s %s\n",
                 static_cast<long long>(std::chrono::nanoseconds(now).count()), event, detail);
    std::fflush(g_timingFile);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const gchar* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED) Mark("load-committed", uri ? uri : "");
    if (event == WEBKIT_LOAD_FINISHED) Mark("load-finished", uri ? uri : "");
}

std::string FileText(const char* path) {
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path, &text, &size, nullptr)) return {};
    std::string copy(text, size);
    g_free(text);
    return copy;
}

// The player's pages post their messages to the host; here they go nowhere.
constexpr const char* kQuietBridgeScript =
    "window.chrome=window.chrome||{};"
    "window.chrome.webview=window.chrome.webview||{postMessage:function(){},"
    "addEventListener:function(){},removeEventListener:function(){}};";

void AddScript(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

int main(int argc, char** argv) {
    const char* address = nullptr;
    std::string html;
    std::vector<std::string> scripts;
    bool usage = !gtk_init_check(&argc, &argv);
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string option = argv[i];
        if ((option == "--html" || option == "--script") && i + 1 < argc) {
            std::string text = FileText(argv[++i]);
            usage = text.empty();
            (option == "--html" ? html : scripts.emplace_back()) = std::move(text);
        } else {
            usage = address != nullptr;
            address = argv[i];
        }
    }
    if (usage || !address) {
        std::fprintf(stderr,
                     "usage: bare_engine_reference [--html FILE] [--script FILE]... URL "
                     "(with a display)\n");
        return 2;
    }
    if (const char* path = std::getenv("PELNOR_TIMING_FILE")) g_timingFile = std::fopen(path, "a");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    gtk_window_set_title(GTK_WINDOW(window), "bare engine");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    Mark("step", "display-open");
    GtkWidget* view = webkit_web_view_new();
    if (!html.empty() || !scripts.empty()) {
        WebKitUserContentManager* manager =
            webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
        AddScript(manager, kQuietBridgeScript);
        for (const std::string& script : scripts) AddScript(manager, script);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    Mark("step", "view-created");
    if (html.empty())
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    else
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
