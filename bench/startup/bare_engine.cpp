// The start-up benchmark's reference: the least a program can do to show an address with
// WebKitGTK. One 1280 x 720 window, one web view with the engine's defaults, the address loaded
// at once. It marks "load-committed <uri>" and "load-finished <uri>" in PELNOR_TIMING_FILE exactly
// as the player does, so that both are timed by the same clock and the same event.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "usage: bare_engine_reference URL (with a display)\n");
        return 2;
    }
    if (const char* path = std::getenv("PELNOR_TIMING_FILE")) g_timingFile = std::fopen(path, "a");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    gtk_window_set_title(GTK_WINDOW(window), "bare engine");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    Mark("step", "display-open");
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    Mark("step", "view-created");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
