/*
 * Shows a modal GTK dialog for a message box request, with a drawn icon beside a wrapping label
 * and one or two buttons, and maps the dialog's response to a MessageAnswer. ShowMessageBox builds
 * the window and connects DrawIcon to the icon area's draw signal, passing the icon kind packed
 * into the callback's pointer. It then runs the dialog's own loop until a button or a close ends
 * it, destroys the dialog and drains pending events. Without a usable display GTK cannot start,
 * and the answer is kClosed.
 */
#include <gtk/gtk.h>

#include <cmath>

#include "platform/message_box.h"
#include "util/text.h"

namespace {

// The icon is drawn rather than taken from an icon theme, which a desktop may lack: a red disc
// with a white cross (error), a yellow triangle with a black "!" (warning), a blue disc with a
// white "i" (information), a blue disc with a white "?" (question).
gboolean DrawIcon(GtkWidget* widget, cairo_t* cr, gpointer data) {
    // The icon kind arrives as an int packed into the signal's user-data pointer.
    const auto icon = static_cast<MessageIcon>(GPOINTER_TO_INT(data));
    // Draws in the largest square the allocation holds; for the 40x40 request, size is 40 and the
    // centre c is 20.
    const double size =
        std::min(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    const double c = size / 2.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The triangle's apex is at (c, 2) and its base at size - 3, leaving room for the round caps;
    // at size 40 its corners are (20,2), (39,37) and (1,37).
    if (icon == MessageIcon::kWarning) {
        cairo_move_to(cr, c, 2);
        cairo_line_to(cr, size - 1, size - 3);
        cairo_line_to(cr, 1, size - 3);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.98, 0.78, 0.10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, size * 0.1);
        // The stem of the "!" runs from 35% to 62% of the height, and its dot sits at 77%.
        cairo_move_to(cr, c, size * 0.35);
        cairo_line_to(cr, c, size * 0.62);
        cairo_stroke(cr);
        cairo_arc(cr, c, size * 0.77, size * 0.055, 0, 2 * M_PI);
        cairo_fill(cr);
        return FALSE;
    }
    // The other icons share one disc of radius c - 1, red for errors and blue otherwise.
    cairo_arc(cr, c, c, c - 1, 0, 2 * M_PI);
    if (icon == MessageIcon::kError)
        cairo_set_source_rgb(cr, 0.85, 0.16, 0.16);
    else
        cairo_set_source_rgb(cr, 0.13, 0.45, 0.85);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, size * 0.1);
    if (icon == MessageIcon::kError) {
        // The cross spans c ± 20% of size; at size 40 that is 12 to 28 on both axes.
        const double d = size * 0.2;
        cairo_move_to(cr, c - d, c - d);
        cairo_line_to(cr, c + d, c + d);
        cairo_move_to(cr, c + d, c - d);
        cairo_line_to(cr, c - d, c + d);
        cairo_stroke(cr);
    } else if (icon == MessageIcon::kInformation) {
        // The "i" is a dot at 28% of the height over a stroke from 45% to 75%.
        cairo_arc(cr, c, size * 0.28, size * 0.06, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, c, size * 0.45);
        cairo_line_to(cr, c, size * 0.75);
        cairo_stroke(cr);
    } else {
        // kQuestion, and any other value, draws a "?": an arc from the left (π) over the top to
        // 2.25π, a line down to 60% of the height, then a dot at 76%.
        cairo_arc(cr, c, size * 0.38, size * 0.14, M_PI, 2.25 * M_PI);
        cairo_line_to(cr, c, size * 0.6);
        cairo_stroke(cr);
        cairo_arc(cr, c, size * 0.76, size * 0.055, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    return FALSE;
}

}  // namespace

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
    // gtk_init_check fails without a display; the box then counts as never shown.
    if (!gtk_init_check(nullptr, nullptr)) return MessageAnswer::kClosed;
    GtkWidget* box = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(request.caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    // Modal and kept above, so the box stays in front even though it has no owner window.
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_urgency_hint(GTK_WINDOW(box), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);
    // RTL direction mirrors the row, so the icon ends up on the right.
    if (request.rightToLeft) gtk_widget_set_direction(box, GTK_TEXT_DIR_RTL);

    // Icon beside the text, with the margins of a native message box.
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    // A 24-pixel border and a 16-pixel gap around a fixed 40x40 icon area that stays at the top of
    // the row.
    gtk_container_set_border_width(GTK_CONTAINER(row), 24);
    GtkWidget* icon = gtk_drawing_area_new();
    gtk_widget_set_size_request(icon, 40, 40);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    // The icon kind travels inside the pointer value itself, so nothing has to outlive this call.
    g_signal_connect(icon, "draw", G_CALLBACK(DrawIcon),
                     GINT_TO_POINTER(static_cast<int>(request.icon)));
    GtkWidget* text = gtk_label_new(ToUtf8(request.text).c_str());
    // Wrapping at 60 characters stops long texts from widening the box, which cannot be resized.
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_selectable(GTK_LABEL(text), FALSE);
    // xalign 1.0 right-aligns the lines for right-to-left text.
    gtk_label_set_xalign(GTK_LABEL(text), request.rightToLeft ? 1.0f : 0.0f);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(text, 8);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);

    // The first button added, Yes or OK, becomes the default.
    GtkWidget* defaultButton = nullptr;
    if (request.buttons == MessageButtons::kYesNo) {
        defaultButton = gtk_dialog_add_button(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES);
        gtk_dialog_add_button(GTK_DIALOG(box), "_No", GTK_RESPONSE_NO);
    } else if (request.buttons == MessageButtons::kOkCancel) {
        defaultButton = gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
        gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
    } else {
        defaultButton = gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
    }
    // The buttons' parent is the dialog's action area; its margins are reached through the default
    // button.
    GtkWidget* actions = gtk_widget_get_parent(defaultButton);
    if (actions) {
        gtk_widget_set_margin_start(actions, 16);
        gtk_widget_set_margin_end(actions, 16);
        gtk_widget_set_margin_bottom(actions, 14);
    }
    // A minimum width of 88 pixels, with the natural height (-1).
    gtk_widget_set_size_request(defaultButton, 88, -1);
    // can_default must be set before grab_default; Enter then activates Yes or OK.
    gtk_widget_set_can_default(defaultButton, TRUE);
    gtk_widget_grab_default(defaultButton);
    gtk_widget_grab_focus(defaultButton);

    gtk_widget_show_all(box);
    // present raises and focuses the box, so it is brought to the front.
    gtk_window_present(GTK_WINDOW(box));
    // gtk_dialog_run blocks in a nested main loop until the dialog gets a response.
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Let the box disappear before the caller goes on (it may end the process).
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Each button maps to its answer; any other response, such as closing the window, gives
    // kClosed.
    switch (response) {
        case GTK_RESPONSE_OK:
            return MessageAnswer::kOk;
        case GTK_RESPONSE_YES:
            return MessageAnswer::kYes;
        case GTK_RESPONSE_NO:
            return MessageAnswer::kNo;
        case GTK_RESPONSE_CANCEL:
            return MessageAnswer::kCancel;
        default:
            return MessageAnswer::kClosed;
    }
}
