// Shows the printer dialog over an owner window, the way the browser host does, and reports the
// printers it listed and the choice on stdout: "printer: NAME" lines ("*" after the default),
// then "shown", then "chosen: NAME" or "cancelled". With --quit-after MS the application's loop
// is asked to quit while the dialog is open; the shell then reports "quit: CODE" when the quit
// reached the loop outside the dialog.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "platform/ui_loop.h"
#include "util/text.h"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(owner), "Dialog Owner");
    gtk_window_set_default_size(GTK_WINDOW(owner), 1280, 800);
    gtk_widget_show_all(owner);

    const auto printers = WebView::ListPrinters();
    for (const auto& p : printers) {
        std::printf("printer: %s%s\n", ToUtf8(p.name).c_str(), p.isDefault ? "*" : "");
    }
    std::printf("shown\n");
    std::fflush(stdout);

    if (argc == 3 && std::strcmp(argv[1], "--quit-after") == 0) {
        g_timeout_add(
            static_cast<guint>(std::atoi(argv[2])),
            +[](gpointer) -> gboolean {
                PostUiQuit(7);
                return G_SOURCE_REMOVE;
            },
            nullptr);
    }

    const std::u16string chosen = WebView::RunPrinterDialog(WebView::ParentWindow{owner}, printers);
    if (chosen.empty()) {
        std::printf("cancelled\n");
    } else {
        std::printf("chosen: %s\n", ToUtf8(chosen).c_str());
    }
    std::fflush(stdout);
    const UiPumpResult after = PumpUiOnce();
    if (after.outcome == UiPumpOutcome::kQuit) std::printf("quit: %d\n", after.exitCode);
    std::fflush(stdout);
    gtk_widget_destroy(owner);
    return 0;
}
