/*
 * Implements the window port with GTK 3. The constructor creates and shows a top-level window that
 * paints itself black with the waiting line, and routes its GTK signals to static handlers that
 * translate them into AppWindowEvents callbacks. The handlers keep a small copy of the window's
 * state (destroyed_, state_, the last size), because GTK reports changes only as events.
 * Fullscreen is left to the window manager when it supports it; otherwise an undecorated window is
 * moved and resized over the monitor, with the earlier frame saved for the way back.
 */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "platform/app_window.h"
#include "platform/executable_path.h"
#include "util/glib_owned.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

class GtkAppWindow : public AppWindow {
public:
    GtkAppWindow(const std::u16string& title, int width, int height, AppWindowEvents events)
        : events_(std::move(events)) {
        // Held until this object goes, even after the window was destroyed under it.
        window_ = SinkObject(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(GTK_WINDOW(window_.get()), ToUtf8(title).c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_.get()), width, height);
        const auto icon = ExecutableFolder() / "resources" / "icon.png";
        gtk_window_set_icon_from_file(GTK_WINDOW(window_.get()), icon.c_str(), nullptr);
        // App-paintable lets OnDraw paint the whole background instead of the theme's default.
        gtk_widget_set_app_paintable(window_.get(), TRUE);

        g_signal_connect(window_.get(), "draw", G_CALLBACK(&GtkAppWindow::OnDraw), this);
        g_signal_connect(window_.get(), "configure-event", G_CALLBACK(&GtkAppWindow::OnConfigure),
                         this);
        g_signal_connect(window_.get(), "size-allocate", G_CALLBACK(&GtkAppWindow::OnSizeAllocate),
                         this);
        g_signal_connect(window_.get(), "window-state-event",
                         G_CALLBACK(&GtkAppWindow::OnWindowState), this);
        g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(&GtkAppWindow::OnKeyPress),
                         this);
        g_signal_connect(window_.get(), "notify::is-active",
                         G_CALLBACK(&GtkAppWindow::OnActiveChanged), this);
        // The id is kept so the destructor can disconnect this one handler before destroying the
        // widget itself.
        destroyHandler_ =
            g_signal_connect(window_.get(), "destroy", G_CALLBACK(&GtkAppWindow::OnDestroy), this);
        gtk_widget_show(window_.get());
    }

    ~GtkAppWindow() override {
        if (!destroyed_) {
            // Disconnecting first means that destroying from here does not run OnDestroy, so
            // onDestroyed fires only when the window goes away on its own or through Destroy, not
            // when its owner drops it.
            g_signal_handler_disconnect(window_.get(), destroyHandler_);
            gtk_widget_destroy(window_.get());
        }
    }

    void* NativeParent() const override { return window_.get(); }

    WindowGeometry ClientSize() const override {
        return {0, 0, gtk_widget_get_allocated_width(window_.get()),
                gtk_widget_get_allocated_height(window_.get())};
    }

    WindowGeometry Frame() const override {
        WindowGeometry frame;
        // Unlike ClientSize, this reports the top-level's position too; it is the frame that
        // EnterFullscreen saves for LeaveFullscreen.
        gtk_window_get_position(GTK_WINDOW(window_.get()), &frame.x, &frame.y);
        gtk_window_get_size(GTK_WINDOW(window_.get()), &frame.width, &frame.height);
        return frame;
    }

    // Both read state_, which only OnWindowState updates; before the first window-state event they
    // report false.
    bool IsMinimized() const override { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
    bool IsMaximized() const override { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
    bool IsFullscreen() const override { return fullscreen_; }

    void SetTitle(const std::u16string& title) override {
        gtk_window_set_title(GTK_WINDOW(window_.get()), ToUtf8(title).c_str());
    }

    void Show() override {
        if (!destroyed_) gtk_widget_show(window_.get());
    }

    void Raise() override {
        if (destroyed_) return;
        gtk_widget_show(window_.get());
        gtk_window_present(GTK_WINDOW(window_.get()));
        // To the very front once, then an ordinary window again.
        gtk_window_set_keep_above(GTK_WINDOW(window_.get()), TRUE);
        gtk_window_set_keep_above(GTK_WINDOW(window_.get()), FALSE);
        // The GdkWindow exists only once the widget is realised; until then the raise and focus
        // calls are skipped.
        if (GdkWindow* gdk = gtk_widget_get_window(window_.get())) {
            gdk_window_raise(gdk);
            gdk_window_focus(gdk, GDK_CURRENT_TIME);
        }
    }

    bool EnterFullscreen(bool nearestMonitor) override {
        // A second call while already fullscreen returns false rather than overwriting the saved
        // frame.
        if (destroyed_ || fullscreen_) return false;
        GdkDisplay* display = gtk_widget_get_display(window_.get());
        GdkWindow* gdk = gtk_widget_get_window(window_.get());
        // Monitor choice: the one under the window when asked for and the window is realised,
        // otherwise the primary; if that gives none, the first monitor; with no monitor at all,
        // nothing changes.
        GdkMonitor* monitor = (nearestMonitor && gdk)
                                  ? gdk_display_get_monitor_at_window(display, gdk)
                                  : gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return false;
        // Saved before any change, so that LeaveFullscreen can restore the windowed frame and the
        // maximised state.
        saved_ = Frame();
        savedMaximized_ = IsMaximized();
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        if (WindowManagerDoesFullscreen()) {
            // The monitor is passed by index, which MonitorIndex finds by searching the display's
            // list.
            gtk_window_fullscreen_on_monitor(GTK_WINDOW(window_.get()),
                                             gtk_widget_get_screen(window_.get()),
                                             MonitorIndex(display, monitor));
        } else {
            // No window manager to ask: cover the monitor ourselves.
            gtk_window_unmaximize(GTK_WINDOW(window_.get()));
            gtk_window_set_decorated(GTK_WINDOW(window_.get()), FALSE);
            gtk_window_move(GTK_WINDOW(window_.get()), area.x, area.y);
            gtk_window_resize(GTK_WINDOW(window_.get()), area.width, area.height);
        }
        gtk_window_present(GTK_WINDOW(window_.get()));
        fullscreen_ = true;
        return true;
    }

    void LeaveFullscreen(bool restorePlacement, int width, int height) override {
        if (destroyed_ || !fullscreen_) return;
        // Cleared first; decorations are restored on both paths, since the fallback in
        // EnterFullscreen removed them.
        fullscreen_ = false;
        if (WindowManagerDoesFullscreen()) gtk_window_unfullscreen(GTK_WINDOW(window_.get()));
        gtk_window_set_decorated(GTK_WINDOW(window_.get()), TRUE);
        if (restorePlacement) {
            gtk_window_move(GTK_WINDOW(window_.get()), saved_.x, saved_.y);
            gtk_window_resize(GTK_WINDOW(window_.get()), saved_.width, saved_.height);
            if (savedMaximized_) gtk_window_maximize(GTK_WINDOW(window_.get()));
        } else {
            gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
        }
        gtk_window_present(GTK_WINDOW(window_.get()));
    }

    void Destroy() override {
        if (!destroyed_) gtk_widget_destroy(window_.get());
    }

private:
    bool WindowManagerDoesFullscreen() const {
        GdkScreen* screen = gtk_widget_get_screen(window_.get());
        if (!GDK_IS_X11_SCREEN(screen)) return true;  // Wayland compositors always do
        // On X11 the answer depends on whether the running window manager advertises the standard
        // fullscreen state hint.
        return gdk_x11_screen_supports_net_wm_hint(
            screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
    }

    static int MonitorIndex(GdkDisplay* display, GdkMonitor* monitor) {
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i)
            if (gdk_display_get_monitor(display, i) == monitor) return i;
        // A monitor not found in the list falls back to index 0.
        return 0;
    }

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, GtkAppWindow*) {
        // Black background with the waiting line; the browser, once added, paints over it.
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        const auto layout =
            AdoptObject(gtk_widget_create_pango_layout(widget, ToUtf8(kWaitingLine).c_str()));
        pango_layout_set_auto_dir(layout.get(), FALSE);  // a left-to-right line, Arabic first
        // A 24-pixel line (18-pixel em) in Segoe UI or the system's substitute.
        const std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
            pango_font_description_from_string("Segoe UI, DejaVu Sans"),
            &pango_font_description_free);
        pango_font_description_set_absolute_size(font.get(), 18 * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font.get());
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);
        cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 200 / 255.0);
        // Centring example: an 800 by 600 window and a 200 by 24 text give a starting point of
        // (300, 288).
        cairo_move_to(cr, (width - textWidth) / 2.0, (height - textHeight) / 2.0);
        pango_cairo_show_layout(cr, layout.get());
        return FALSE;  // let the children (the browser) draw on top
    }

    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, GtkAppWindow* self) {
        // Every configure event counts as a move, including those caused only by a resize.
        if (self->events_.onMoved) self->events_.onMoved();
        return FALSE;
    }

    static void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, GtkAppWindow* self) {
        // While the window is minimised the allocation is not reported; OnWindowState sends the
        // remembered size on restore.
        if (self->IsMinimized()) return;
        // The last size starts at -1, so the first allocation is always reported; repeats of the
        // same size are dropped.
        if (allocation->width == self->lastWidth_ && allocation->height == self->lastHeight_)
            return;
        self->lastWidth_ = allocation->width;
        self->lastHeight_ = allocation->height;
        if (self->events_.onResized) self->events_.onResized(allocation->width, allocation->height);
    }

    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, GtkAppWindow* self) {
        const bool wasMinimized = self->IsMinimized();
        // The previous state is read before state_ is replaced, so only the minimise and restore
        // transitions raise an event.
        self->state_ = event->new_window_state;
        if (!wasMinimized && self->IsMinimized() && self->events_.onMinimized) {
            self->events_.onMinimized();
        } else if (wasMinimized && !self->IsMinimized() && self->events_.onResized) {
            self->events_.onResized(self->lastWidth_, self->lastHeight_);
        }
        return FALSE;
    }

    // The window hears keys before the browser inside it does.
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, GtkAppWindow* self) {
        if (!self->events_.onKeyCommand) return FALSE;
        KeyStroke press;
        // Lowering the keyval lets Shift+R arrive as kR with the shift flag set, so KeyCommandFor
        // sees the key and the modifiers separately.
        switch (gdk_keyval_to_lower(event->keyval)) {
            case GDK_KEY_Escape:
                press.key = Key::kEscape;
                break;
            case GDK_KEY_F5:
                press.key = Key::kF5;
                break;
            case GDK_KEY_F11:
                press.key = Key::kF11;
                break;
            case GDK_KEY_Left:
            case GDK_KEY_KP_Left:
                press.key = Key::kLeft;
                break;
            case GDK_KEY_r:
                press.key = Key::kR;
                break;
            default:
                return FALSE;
        }
        press.control = (event->state & GDK_CONTROL_MASK) != 0;
        // GDK's first modifier mask is the one that carries Alt on common layouts.
        press.alt = (event->state & GDK_MOD1_MASK) != 0;
        press.shift = (event->state & GDK_SHIFT_MASK) != 0;
        const KeyCommand command = KeyCommandFor(press);
        // Strokes that map to no command return FALSE, letting GTK's default handler deliver them
        // to the focused widget.
        if (command == KeyCommand::kNone) return FALSE;
        bool handled = false;
        Guarded("key command", [&] { handled = self->events_.onKeyCommand(command); });
        // Returning TRUE stops the event here, which is what keeps a handled key from the page.
        return handled ? TRUE : FALSE;
    }

    static void OnActiveChanged(GObject*, GParamSpec*, GtkAppWindow* self) {
        // is-active changes on both gain and loss of focus; only a gain while the window is not
        // minimised is reported.
        if (gtk_window_is_active(GTK_WINDOW(self->window_.get())) && !self->IsMinimized() &&
            self->events_.onActivated)
            self->events_.onActivated();
    }

    static void OnDestroy(GtkWidget*, GtkAppWindow* self) {
        // Set before the callback, so that Show, Raise, Destroy and the fullscreen calls made from
        // onDestroyed already do nothing.
        self->destroyed_ = true;
        if (self->events_.onDestroyed) self->events_.onDestroyed();
    }

    OwnedObject<GtkWidget> window_;
    AppWindowEvents events_;
    gulong destroyHandler_ = 0;
    bool destroyed_ = false;
    GdkWindowState state_ = GdkWindowState(0);
    bool fullscreen_ = false;
    WindowGeometry saved_;
    bool savedMaximized_ = false;
    // These stay -1 until the first size allocation; OnWindowState passes them on when restoring
    // from minimised.
    int lastWidth_ = -1;
    int lastHeight_ = -1;
};

}  // namespace

std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string& title, int width, int height,
                                           AppWindowEvents events) {
    // Without a usable display GTK cannot start, and the caller gets nullptr instead of a window.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::make_unique<GtkAppWindow>(title, width, height, std::move(events));
}
