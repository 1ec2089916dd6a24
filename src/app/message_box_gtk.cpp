/*
 * Shows a modal GTK message dialog for a MessageBoxRequest and maps the pressed button back to a
 * MessageAnswer. The ToGtk overloads translate the button set and icon, falling back to a plain OK
 * box or an untyped message for values outside the switches. The box has no parent window, so it
 * is kept above others, centred and marked urgent.
 */
#include <gtk/gtk.h>

#include "app/message_box.h"
#include "util/text.h"

namespace {

GtkButtonsType ToGtk(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::kOk: return GTK_BUTTONS_OK;
        case MessageButtons::kYesNo: return GTK_BUTTONS_YES_NO;
        case MessageButtons::kOkCancel: return GTK_BUTTONS_OK_CANCEL;
    }
    return GTK_BUTTONS_OK;
}

GtkMessageType ToGtk(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kInformation: return GTK_MESSAGE_INFO;
        case MessageIcon::kWarning: return GTK_MESSAGE_WARNING;
        case MessageIcon::kError: return GTK_MESSAGE_ERROR;
        case MessageIcon::kQuestion: return GTK_MESSAGE_QUESTION;
    }
    return GTK_MESSAGE_OTHER;
}

}  // namespace

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
    // Can be called before the program sets up GTK itself; without a display no box is shown and
    // the answer is kClosed.
    if (!gtk_init_check(nullptr, nullptr)) return MessageAnswer::kClosed;
    const std::string text = ToUtf8(request.text);
    // The text goes through "%s", so percent signs in it are shown as they are.
    GtkWidget* box = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, ToGtk(request.icon),
        ToGtk(request.buttons), "%s",
        text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(request.caption).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_urgency_hint(GTK_WINDOW(box), TRUE);
    if (request.rightToLeft) gtk_widget_set_direction(box, GTK_TEXT_DIR_RTL);
    gtk_window_present(GTK_WINDOW(box));
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Let the box disappear before the caller goes on (it may end the process).
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    switch (response) {
        case GTK_RESPONSE_OK: return MessageAnswer::kOk;
        case GTK_RESPONSE_YES: return MessageAnswer::kYes;
        case GTK_RESPONSE_NO: return MessageAnswer::kNo;
        case GTK_RESPONSE_CANCEL: return MessageAnswer::kCancel;
        // Any other response, such as the box being closed from its window frame, reads as
        // kClosed.
        default: return MessageAnswer::kClosed;
    }
}
