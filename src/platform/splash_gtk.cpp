/*
 * Shows a borderless, per-pixel transparent GTK splash from the embedded PNG, centred on the
 * primary monitor, draggable with the left button and closed after 15 seconds or on request.
 * ShowSplash decodes the image and scales it if needed, converts it to a premultiplied cairo
 * surface held in g_splash, and wires up the window's signals. All state lives in the single
 * g_splash record: the draw handler paints its image, and the press, motion and release handlers
 * share its drag offset. OnDestroy is the one place that clears the window, timer and image,
 * whether the close came from CloseSplash, the timer or elsewhere.
 */
#include <gtk/gtk.h>

#include "platform/splash.h"
#include "platform/splash_layout.h"
#include "splash_png.h"
#include "util/glib_owned.h"

namespace {

constexpr guint kSplashTimeoutMs = 15000;

struct Splash {
    GtkWidget* window = nullptr;
    cairo_surface_t* image = nullptr;
    guint timer = 0;
    bool dragging = false;
    int dragX = 0, dragY = 0;  // pointer offset inside the window while dragging
};

// The one record shared by every function here; a null window means no splash is up.
Splash g_splash;

// Feeds the embedded PNG through a pixbuf loader; null when the loader cannot be made or the data
// does not decode.
OwnedObject<GdkPixbuf> DecodeSplashImage() {
    const auto loader = AdoptObject(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    if (gdk_pixbuf_loader_write(loader.get(), kSplashPng, sizeof kSplashPng, nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr))
        return RetainObject(gdk_pixbuf_loader_get_pixbuf(loader.get()));  // the loader's is lent
    // On the failure path the loader is closed as well before it is released.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return nullptr;
}

// An ARGB32 surface (premultiplied, native byte order) from an RGBA pixbuf.
cairo_surface_t* PremultipliedSurface(GdkPixbuf* pixbuf) {
    // Rows are walked with each buffer's own stride, since the pixbuf's rowstride and cairo's
    // stride may differ.
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flushing before writing the data directly, and marking it dirty afterwards, is what cairo
    // requires for direct pixel access.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<long>(y) * rowstride;
        auto* out = reinterpret_cast<guint32*>(target + static_cast<long>(y) * stride);
        for (int x = 0; x < width; ++x, in += channels) {
            // A 3-channel pixbuf has no alpha, so each of its pixels counts as opaque.
            const std::uint8_t alpha = channels == 4 ? in[3] : 255;
            // Each pixel is packed as a native-endian word with A, R, G and B from the high byte
            // down; for example, RGBA (255,0,0,128) becomes 0x80800000, since 255*128/255 = 128.
            out[x] = (guint32(alpha) << 24) | (guint32(PremultiplyChannel(in[0], alpha)) << 16) |
                     (guint32(PremultiplyChannel(in[1], alpha)) << 8) |
                     PremultiplyChannel(in[2], alpha);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer) {
    // SOURCE replaces the window's pixels, alpha included, so transparent parts of the image stay
    // transparent instead of blending over a background; TRUE stops further drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, g_splash.image, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

// The splash can be dragged anywhere by the mouse, with or without a window manager.
gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // Only the left button starts a drag; other buttons are passed on.
    if (event->button != 1) return FALSE;
    g_splash.dragging = true;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Keeps the point inside the window where the pointer took hold, so the window holds that
    // offset while it moves.
    g_splash.dragX = static_cast<int>(event->x_root) - x;
    g_splash.dragY = static_cast<int>(event->y_root) - y;
    return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    // Motion with no drag in progress is still consumed.
    if (g_splash.dragging)
        gtk_window_move(GTK_WINDOW(widget), static_cast<int>(event->x_root) - g_splash.dragX,
                        static_cast<int>(event->y_root) - g_splash.dragY);
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton*, gpointer) {
    g_splash.dragging = false;
    return TRUE;
}

gboolean OnTimeout(gpointer) {
    // Zeroed first, so OnDestroy, reached through CloseSplash, does not remove the source that is
    // already ending.
    g_splash.timer = 0;  // the source ends with this call
    CloseSplash();
    return G_SOURCE_REMOVE;
}

void OnDestroy(GtkWidget*, gpointer) {
    g_splash.window = nullptr;
    // Removes the pending timer when the close came from elsewhere, so it cannot fire after the
    // window is gone.
    if (g_splash.timer) g_source_remove(g_splash.timer);
    g_splash.timer = 0;
    if (g_splash.image) cairo_surface_destroy(g_splash.image);
    g_splash.image = nullptr;
}

}  // namespace

bool ShowSplash(int maxWidth, int maxHeight) {
    // A second call while the splash is up returns true without making a new window.
    if (g_splash.window) return true;
    if (!gtk_init_check(nullptr, nullptr)) return false;
    OwnedObject<GdkPixbuf> pixbuf = DecodeSplashImage();
    if (!pixbuf) return false;
    const int imageWidth = gdk_pixbuf_get_width(pixbuf.get());
    const int imageHeight = gdk_pixbuf_get_height(pixbuf.get());

    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Falls back to the first monitor when none is marked primary; with no monitor at all the
    // screen stays 0x0, which leaves only maxWidth/maxHeight as limits.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle screen{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &screen);

    const SplashSize size =
        SplashTargetSize(screen.width, screen.height, imageWidth, imageHeight, maxWidth, maxHeight);
    // A zero size comes back when the image has no width or height.
    if (size.width <= 0 || size.height <= 0) return false;
    // The image is scaled only when the layout shrank it; GDK_INTERP_HYPER gives the
    // highest-quality filter for this one-off downscale.
    if (size.width != imageWidth || size.height != imageHeight) {
        pixbuf = AdoptObject(
            gdk_pixbuf_scale_simple(pixbuf.get(), size.width, size.height, GDK_INTERP_HYPER));
        if (!pixbuf) return false;
    }
    g_splash.image = PremultipliedSurface(pixbuf.get());
    // The pixbuf is no longer needed once its pixels are in the surface.
    pixbuf.reset();
    if (!g_splash.image) return false;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tavlin Splash");
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_widget_set_app_paintable(window, TRUE);
    // An RGBA visual lets transparent pixels show what lies behind the window; without one, the
    // image is drawn without real transparency.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, rgba);
    gtk_widget_set_size_request(window, size.width, size.height);
    // Centred relative to the monitor's origin; for example, a 1920x1080 monitor at x 1920 with a
    // 700x450 splash gives x 1920 + 610 = 2530 and y 315.
    gtk_window_move(GTK_WINDOW(window), screen.x + (screen.width - size.width) / 2,
                    screen.y + (screen.height - size.height) / 2);
    // These masks enable the drag handlers, which need button and pointer-motion events.
    gtk_widget_add_events(
        window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
    g_signal_connect(window, "button-release-event", G_CALLBACK(OnButtonRelease), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), nullptr);
    g_splash.window = window;
    gtk_widget_show(window);
    // The GdkWindow exists only after show has realized the widget, so the cursor is set after
    // that.
    if (GdkWindow* gdk = gtk_widget_get_window(window)) {
        const auto cursor = AdoptObject(gdk_cursor_new_from_name(display, "progress"));
        gdk_window_set_cursor(gdk, cursor.get());
    }
    // Each shown splash gets one timer, which either OnTimeout ends or OnDestroy removes.
    g_splash.timer = g_timeout_add(kSplashTimeoutMs, OnTimeout, nullptr);
    return true;
}

void CloseSplash() {
    if (g_splash.window) gtk_widget_destroy(g_splash.window);  // OnDestroy clears the state
}

bool IsSplashShown() {
    return g_splash.window != nullptr;
}
