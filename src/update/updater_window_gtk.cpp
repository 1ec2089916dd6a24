/*
 * Shows the updater's progress window with GTK. It has a fixed 440 x 200 layout styled by a CSS
 * provider, a title, a wrapping status label and a pulsing bar. No GTK main loop runs, so the
 * constructor and every method end in Pump, which handles pending events; the pulse timer fires
 * only during those pumps. Close can be called repeatedly and is run by the destructor.
 * ShowFailure still shows its error box after the window has gone.
 */
#include <gtk/gtk.h>

#include "update/updater_window.h"
#include "util/glib_owned.h"
#include "util/text.h"

namespace {

constexpr char kStyle[] =
    "window.tavlin-updater { background-color: rgb(26, 26, 46); }"
    ".tavlin-updater-title { color: rgb(233, 69, 96); font-family: 'Segoe UI', sans-serif;"
    "  font-size: 11pt; font-weight: bold; }"
    ".tavlin-updater-status { color: white; font-family: 'Segoe UI', sans-serif; font-size: 9pt; }"
    ".tavlin-updater-status.failed { color: rgb(255, 100, 100); }";

class GtkUpdaterWindow final : public UpdaterWindow {
public:
    GtkUpdaterWindow(const std::u16string& title, const std::u16string& status) {
        // The style sheet applies to the whole default screen, and the class names added below
        // select its rules.
        const auto css = AdoptObject(gtk_css_provider_new());
        gtk_css_provider_load_from_data(css.get(), kStyle, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(css.get()),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

        const std::string titleText = ToUtf8(title);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_style_context_add_class(gtk_widget_get_style_context(window_), "tavlin-updater");
        gtk_window_set_title(GTK_WINDOW(window_), titleText.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), 440, 200);
        // Both the default and the requested size are set, and resizing is off, so the window
        // stays at the layout's 440 x 200.
        gtk_widget_set_size_request(window_, 440, 200);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
        // Closing by the window manager does not stop the update half-way.
        g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);

        GtkWidget* layout = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window_), layout);

        GtkWidget* titleLabel = gtk_label_new(titleText.c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(titleLabel),
                                    "tavlin-updater-title");
        gtk_widget_set_size_request(titleLabel, 400, 25);
        gtk_label_set_justify(GTK_LABEL(titleLabel), GTK_JUSTIFY_CENTER);
        // Pixel positions match those of the PowerShell form's controls.
        gtk_fixed_put(GTK_FIXED(layout), titleLabel, 20, 15);

        status_ = gtk_label_new(ToUtf8(status).c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(status_), "tavlin-updater-status");
        gtk_widget_set_size_request(status_, 400, 42);
        gtk_label_set_justify(GTK_LABEL(status_), GTK_JUSTIFY_CENTER);
        gtk_label_set_line_wrap(GTK_LABEL(status_), TRUE);
        // Wrapping at 60 characters lets a long status use the label's second line.
        gtk_label_set_max_width_chars(GTK_LABEL(status_), 60);
        gtk_fixed_put(GTK_FIXED(layout), status_, 20, 45);

        progress_ = gtk_progress_bar_new();
        gtk_widget_set_size_request(progress_, 380, 20);
        gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(progress_), 0.05);
        gtk_fixed_put(GTK_FIXED(layout), progress_, 25, 100);

        gtk_widget_show_all(window_);
        gtk_window_present(GTK_WINDOW(window_));
        // The marquee: a pulse every 30 ms while the main context runs.
        pulse_ = g_timeout_add(30, &GtkUpdaterWindow::PulseTick, progress_);
        // Pumps once so the window is drawn before the constructor returns, since the caller works
        // on this same thread.
        Pump();
    }

    ~GtkUpdaterWindow() override { Close(); }

    void SetStatus(const std::u16string& status) override {
        // After Close the widgets are gone, so status changes are ignored.
        if (!window_) return;
        gtk_label_set_text(GTK_LABEL(status_), ToUtf8(status).c_str());
        Pump();
    }

    void ShowFailure(const std::u16string& status, const std::u16string& title) override {
        if (window_) {
            gtk_widget_hide(progress_);
            // The failed class selects the error colour rule in kStyle.
            gtk_style_context_add_class(gtk_widget_get_style_context(status_), "failed");
            SetStatus(status);
        }
        // The status goes through "%s", so percent signs in it appear as text. Once the window is
        // closed, the box has no parent.
        GtkWidget* box =
            gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                   GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", ToUtf8(status).c_str());
        gtk_window_set_title(GTK_WINDOW(box), ToUtf8(title).c_str());
        gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
        gtk_window_present(GTK_WINDOW(box));
        // gtk_dialog_run blocks in its own loop until OK is pressed.
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        Pump();
    }

    void Close() override {
        // The pulse source is removed before the bar is destroyed, so its callback cannot touch a
        // freed widget. Zeroing the fields turns a second Close into just a Pump.
        if (pulse_) g_source_remove(pulse_);
        pulse_ = 0;
        if (window_) gtk_widget_destroy(window_);
        window_ = nullptr;
        Pump();
    }

    void Pump() override {
        // Handles at most 200 events without blocking, so a steady stream of events cannot hold up
        // the caller.
        for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    }

private:
    static gboolean PulseTick(gpointer progress) {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress));
        // Keeps the timer running until Close removes it.
        return G_SOURCE_CONTINUE;
    }

    GtkWidget* window_ = nullptr;
    GtkWidget* status_ = nullptr;
    GtkWidget* progress_ = nullptr;
    guint pulse_ = 0;
};

}  // namespace

std::unique_ptr<UpdaterWindow> ShowUpdaterWindow(const std::u16string& title,
                                                 const std::u16string& status) {
    // gtk_init_check fails, for example when there is no display, and the caller then gets no
    // window.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::make_unique<GtkUpdaterWindow>(title, status);
}
