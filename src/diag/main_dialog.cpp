// tavlin-dialog: shows the player's diagnostic page in a window of its own process, so that it
// stays on screen after the player has ended, and holds the diagnostic code on the clipboard
// while it is open.
//
//   tavlin-dialog TITLE CODE PAGE_HTML

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "util/glib_owned.h"

namespace {

void CloseWindow(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

// The page's own links must not navigate the dialog away from it.
gboolean KeepThePage(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && g_str_has_prefix(uri, "about:")) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The page's own background, so that nothing light shows before the page paints.
constexpr char kPageBackground[] = "#1a1a2e";

struct DialogKeys {
    GtkWidget* window;
    WebKitWebView* view;
    const char* code;
};

// Esc closes the dialog; Enter copies the code, as the page's two buttons do.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* keys = static_cast<DialogKeys*>(data);
    switch (event->keyval) {
        case GDK_KEY_Escape:
            gtk_widget_destroy(keys->window);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), keys->code, -1);
            webkit_web_view_evaluate_javascript(keys->view,
                                                "if(typeof copyCode==='function')copyCode();", -1,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tavlin-dialog TITLE CODE PAGE_HTML\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "tavlin-dialog: no display\n");
        return 1;
    }
    const char* title = argv[1];
    const char* code = argv[2];
    const char* page = argv[3];

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 700, 580);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    const auto css = AdoptObject(gtk_css_provider_new());
    const std::string windowCss = std::string("window{background-color:") + kPageBackground + ";}";
    gtk_css_provider_load_from_data(css.get(), windowCss.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    GtkWidget* view = webkit_web_view_new();
    GdkRGBA background;
    gdk_rgba_parse(&background, kPageBackground);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    DialogKeys keys{window, WEBKIT_WEB_VIEW(view), code};
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &keys);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    g_signal_connect(view, "close", G_CALLBACK(CloseWindow), window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(KeepThePage), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(gtk_true), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");

    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, code, -1);
    // Hand the code to a clipboard manager, where one runs, so it outlives this process too.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);

    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    gtk_clipboard_store(clipboard);
    return 0;
}
