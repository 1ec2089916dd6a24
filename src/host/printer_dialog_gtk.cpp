/*
 * Builds the printer dialog from GTK widgets and runs it on a nested loop until a button, a key,
 * the close box or a destroyed owner ends it. RunPrinterDialog installs a screen-wide style sheet
 * once and places the widgets at LayoutInPixels coordinates inside a GtkFixed. It hands every
 * signal handler a pointer to one DialogState on its own stack. The handlers only record a result
 * through EndDialog or Cancel; the loop watches state.ended, then tears the window down and
 * returns the printer name for a print, or an empty string otherwise. Because DialogState lives on
 * the stack, the window must be gone, or its destroy handler disconnected, before RunPrinterDialog
 * returns.
 */
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <string>

#include "host/printer_dialog.h"
#include "platform/ui_loop.h"
#include "util/text.h"

// The printer dialog as a GTK window placed pixel by pixel like its template, styled with CSS to
// the dark look of the owner-drawn original. Fonts fall back from Segoe UI to the sans-serif
// faces a Linux desktop has.

namespace WebView {

namespace {

using namespace printer_dialog;

// Set as the window's widget name, so every style-sheet selector starts with "#" plus this value
// and matches only inside this dialog.
constexpr const char* kDialogName = "pelnor-printer-dialog";

// Formats a colour as a CSS value, for example {20,21,25} as "rgb(20,21,25)". The buffer's 32
// characters hold the longest case, "rgb(255,255,255)".
std::string Css(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", c.r, c.g, c.b);
    return text;
}

std::string FontCss(FontSpec font) {
    return "font-size:" + std::to_string(font.pixelHeight) +
           "px;font-weight:" + std::to_string(font.weight) + ";";
}

// Every rule names the dialog, so that the sheet touches no other window. Rules carry no
// state, so hover, focus-loss (backdrop) and the theme's own looks do not change the colours.
std::string StyleSheet() {
    const std::string d = std::string("#") + kDialogName;
    // The card radius is half of kCardCorner, 8/2 = 4 px, because kCardCorner is an ellipse size
    // rather than a radius.
    const std::string card = std::to_string(kCardCorner / 2) + "px";
    std::string css;
    css += d + "{background-color:" + Css(kDialogBackground) + ";}";
    css += d +
           " *{font-family:\"Segoe UI\",\"Noto Sans\",\"DejaVu Sans\",\"Liberation Sans\","
           "sans-serif;text-shadow:none;-gtk-icon-shadow:none;}";
    css += d + " .heading{" + FontCss(kTitleFont) + "color:" + Css(kStaticText) + ";}";
    css += d + " .empty-notice{" + FontCss(kNormalFont) + "color:" + Css(kStaticText) + ";}";
    // The scrolled window, the list and the overshoot and undershoot edges all take the list
    // colour with no border or shadow, so none of the theme's own surfaces show around the rows.
    css += d + " scrolledwindow," + d + " list," + d + " scrolledwindow undershoot," + d +
           " scrolledwindow overshoot{background:none;background-color:" + Css(kListBackground) +
           ";color:" + Css(kListText) + ";border:none;box-shadow:none;}";
    css += d + " scrollbar{background-color:" + Css(kListBackground) + ";border:none;}";
    css += d + " scrollbar slider{background-color:" + Css(kRowBorder) + ";border:none;}";
    // The row padding equals the card insets, 3 px vertically and 4 px horizontally, so the card
    // sits inside the 44-pixel row the way the Windows DrawRow insets it.
    css += d + " list row{background:none;background-color:" + Css(kListBackground) +
           ";padding:" + std::to_string(kCardInsetY) + "px " + std::to_string(kCardInsetX) +
           "px;margin:0;min-height:0;border:none;box-shadow:none;outline-color:transparent;}";
    css += d + " .printer-card{background-color:" + Css(kRowFill) + ";border:1px solid " +
           Css(kRowBorder) + ";border-radius:" + card + ";}";
    // The selected look is keyed on the row's :selected state. This way the card, name and badge
    // rules follow the list box's single selection without any handler touching the widgets.
    css += d + " row:selected .printer-card{background-color:" + Css(kSelectedRowFill) +
           ";border-color:" + Css(kSelectedRowBorder) + ";}";
    css += d + " .printer-name{" + FontCss(kNormalFont) + "color:" + Css(kRowText) + ";}";
    css += d + " row:selected .printer-name{" + FontCss(kStrongFont) +
           "color:" + Css(kSelectedRowText) + ";}";
    css += d + " .default-badge{background-color:" + Css(kBadgeFill) +
           ";border-radius:" + std::to_string(kBadgeCorner / 2) + "px;}";
    css += d + " .default-badge label{" + FontCss(kBadgeFont) + "color:" + Css(kBadgeText) + ";}";
    css += d + " row:selected .default-badge{background-color:" + Css(kSelectedBadgeFill) + ";}";
    css += d + " row:selected .default-badge label{color:" + Css(kSelectedBadgeText) + ";}";
    // Button borders get their colour from the print-button and cancel-button rules. Padding and
    // min-height are zeroed so the theme adds nothing to the size taken from the layout.
    css += d + " button{border-radius:" + std::to_string(kButtonCorner / 2) +
           "px;border:1px solid;background-image:none;box-shadow:none;padding:0;min-height:0;"
           "outline-color:transparent;" +
           FontCss(kStrongFont) + "}";
    css += d + " button label{color:inherit;" + FontCss(kStrongFont) + "}";
    css += d + " button.print-button{background-color:" + Css(kPrintFill) +
           ";border-color:" + Css(kPrintBorder) + ";color:" + Css(kPrintText) + ";}";
    css += d + " button.print-button:active{background-color:" + Css(kPrintFillPressed) +
           ";border-color:" + Css(kPrintBorderPressed) + ";}";
    css += d + " button.cancel-button{background-color:" + Css(kCancelFill) +
           ";border-color:" + Css(kCancelBorder) + ";color:" + Css(kCancelText) + ";}";
    css += d + " button.cancel-button:active{background-color:" + Css(kCancelFillPressed) +
           ";border-color:" + Css(kCancelBorderPressed) + ";}";
    // Keyboard focus stays visible on the dark surface.
    css += d + " button:focus," + d +
           " list row:focus{outline:1px dashed rgba(255,255,255,0.5);"
           "outline-offset:-4px;}";
    return css;
}

void InstallStyleSheet() {
    // The provider is added to the whole screen, so it is installed once per process. Without a
    // default screen nothing is installed, and the next call tries again.
    static bool installed = false;
    if (installed) return;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string css = StyleSheet();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so dropping this one does not unload the
    // sheet.
    g_object_unref(provider);
    installed = true;
}

// Shared by every signal handler of one dialog run; it lives on RunPrinterDialog's stack.
struct DialogState {
    const std::vector<PrinterEntry>* printers = nullptr;
    // Set only by PrintSelected and cleared by Cancel.
    std::u16string selectedName;
    int result = kResultCancel;
    // Cleared when the window is destroyed or the loop has ended, so no handler reaches a dead
    // list box.
    GtkWidget* list = nullptr;
    // Set by EndDialog; the nested loop in RunPrinterDialog runs until it is true.
    bool ended = false;
    // Set by OnDestroy, so RunPrinterDialog does not destroy the window a second time.
    bool destroyed = false;
};

void EndDialog(DialogState* state, int result) {
    state->result = result;
    state->ended = true;
}

// Cancel may run several times, and each run leaves the same state.
void Cancel(DialogState* state) {
    state->selectedName.clear();
    EndDialog(state, kResultCancel);
}

// Print: the selected row's printer; without a selection nothing happens.
void PrintSelected(DialogState* state) {
    if (!state->list) return;
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(state->list));
    if (!row) return;
    const int index = gtk_list_box_row_get_index(row);
    // The index is checked against the printers vector, so a row without a matching entry is never
    // printed.
    if (index < 0 || index >= static_cast<int>(state->printers->size())) return;
    state->selectedName = (*state->printers)[static_cast<std::size_t>(index)].name;
    EndDialog(state, kResultPrint);
}

void OnPrintClicked(GtkButton*, gpointer data) {
    PrintSelected(static_cast<DialogState*>(data));
}
void OnCancelClicked(GtkButton*, gpointer data) {
    Cancel(static_cast<DialogState*>(data));
}

// A double click prints to the row it hit; the keyboard's row activation (Enter, Space) does
// not print.
void OnRowActivated(GtkListBox* list, GtkListBoxRow* row, gpointer data) {
    // The event behind the activation tells a pointer from the keyboard. The copy that
    // gtk_get_current_event returns must be freed.
    GdkEvent* event = gtk_get_current_event();
    const bool byPointer =
        event && (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS ||
                  event->type == GDK_BUTTON_RELEASE);
    if (event) gdk_event_free(event);
    if (!byPointer) return;
    // The activated row is selected first, so PrintSelected reads the row that was double-clicked.
    gtk_list_box_select_row(list, row);
    PrintSelected(static_cast<DialogState*>(data));
}

// Escape cancels; Enter does nothing anywhere in the dialog (it has no default button).
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    switch (event->keyval) {
        case GDK_KEY_Escape:
            Cancel(static_cast<DialogState*>(data));
            return TRUE;
        // Returning TRUE for the three Enter keys stops GTK from activating the focused button or
        // row.
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    Cancel(static_cast<DialogState*>(data));
    return TRUE;  // the window is destroyed once the loop has ended
}

// The owner went away (the dialog goes with it): the dialog ends as cancelled.
void OnDestroy(GtkWidget*, gpointer data) {
    auto* state = static_cast<DialogState*>(data);
    state->destroyed = true;
    // The list box goes with the window; clearing the pointer keeps PrintSelected from reaching
    // it.
    state->list = nullptr;
    Cancel(state);
}

GtkWidget* Label(std::u16string_view text, const char* styleClass) {
    GtkWidget* label = gtk_label_new(ToUtf8(text).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
    return label;
}

GtkWidget* PrinterRow(const PrinterEntry& entry) {
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(card), "printer-card");

    // Insets are measured from the card's outer edge; its 1 px border is inside that.
    GtkWidget* name = Label(entry.name, "printer-name");
    gtk_label_set_single_line_mode(GTK_LABEL(name), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
    gtk_widget_set_valign(name, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(name, TRUE);
    // 12 - 1 = 11 px from the inner side of the border gives 12 px from the card's outer edge.
    gtk_widget_set_margin_start(name, kNameInsetLeft - 1);
    gtk_box_pack_start(GTK_BOX(card), name, TRUE, TRUE, 0);

    if (entry.isDefault) {
        // The badge is 70 - 10 = 60 px wide. Its 9 px margin plus the 1 px border end it 10 px
        // from the card's right edge.
        const int badgeWidth = kBadgeLeftInset - kBadgeRightInset;
        // The name stops 75 px from the card's right edge: 70 px for the badge and its inset, plus
        // this 75 - 70 = 5 px margin.
        gtk_widget_set_margin_end(name, kNameInsetRightBesideBadge - kBadgeLeftInset);
        GtkWidget* badge = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(badge), "default-badge");
        gtk_widget_set_size_request(badge, badgeWidth, kBadgeHeight);
        gtk_widget_set_valign(badge, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_end(badge, kBadgeRightInset - 1);
        GtkWidget* badgeText = gtk_label_new(ToUtf8(kDefaultBadge).c_str());
        gtk_widget_set_halign(badgeText, GTK_ALIGN_CENTER);
        gtk_widget_set_hexpand(badge, FALSE);
        gtk_box_pack_start(GTK_BOX(badge), badgeText, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(card), badge, FALSE, FALSE, 0);
    } else {
        gtk_widget_set_margin_end(name, kNameInsetRight - 1);
    }

    GtkWidget* row = gtk_list_box_row_new();
    // Only the height is requested (-1 leaves the width free), so every row is 44 px, the unit
    // LayoutInPixels trims the list to.
    gtk_widget_set_size_request(row, -1, kRowHeight);
    gtk_widget_set_tooltip_text(row, ToUtf8(entry.name).c_str());
    gtk_container_add(GTK_CONTAINER(row), card);
    return row;
}

GtkWidget* Button(std::u16string_view text, const char* styleClass, const Rect& place) {
    GtkWidget* button = gtk_button_new_with_label(ToUtf8(text.substr(0, 64)).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(button), styleClass);
    gtk_widget_set_size_request(button, place.width, place.height);
    return button;
}

// GtkFixed does no layout of its own, so the size request and the position together reproduce the
// template rectangle.
void Place(GtkWidget* fixed, GtkWidget* child, const Rect& place) {
    gtk_widget_set_size_request(child, place.width, place.height);
    gtk_fixed_put(GTK_FIXED(fixed), child, place.x, place.y);
}

GtkWindow* OwnerWindow(ParentWindow owner) {
    if (!owner.handle || !GTK_IS_WIDGET(owner.handle)) return nullptr;
    // The toplevel is accepted only when it is a real window, not a widget that sits outside any
    // window.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(owner.handle));
    return (top && GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top)) ? GTK_WINDOW(top) : nullptr;
}

// Centres the dialog on the primary monitor (the first one when none is marked primary).
void CentreOnPrimaryMonitor(GtkWidget* window, const Rect& client) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // The dialog is centred by its client size. On a 1920 by 1080 monitor at 0,0 with the 490 by
    // 446 layout, the window goes to 715, 317.
    gtk_window_move(GTK_WINDOW(window), area.x + (area.width - client.width) / 2,
                    area.y + (area.height - client.height) / 2);
}

// Asks the window manager for a dark title bar, as the dialog's own surface is dark.
void RequestDarkTitleBar(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(window);
    // gtk_widget_get_window is null until the widget is realized, which RunPrinterDialog does
    // before calling this.
    static char variant[] = "dark";
    if (native && GDK_IS_X11_WINDOW(native)) gdk_x11_window_set_theme_variant(native, variant);
#else
    (void)window;
#endif
}

}  // namespace

std::u16string RunPrinterDialog(ParentWindow owner, const std::vector<PrinterEntry>& printers) {
    // Without a usable display GTK cannot start, and the dialog ends as if cancelled, returning an
    // empty name.
    if (!gtk_init_check(nullptr, nullptr)) return {};
    InstallStyleSheet();
    const Layout layout = LayoutInPixels(kBaseUnitX, kBaseUnitY);

    DialogState state;
    state.printers = &printers;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, kDialogName);
    gtk_window_set_title(GTK_WINDOW(window), ToUtf8(kTitle).c_str());
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    // With an owner, the dialog stays above it and is destroyed along with it; OnDestroy turns
    // that destruction into a cancel.
    if (GtkWindow* parent = OwnerWindow(owner)) {
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, layout.client.width, layout.client.height);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkWidget* heading = Label(kHeading, "heading");
    gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(heading), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
    Place(fixed, heading, layout.heading);

    GtkWidget* notice = Label(kEmptyNotice, "empty-notice");
    gtk_label_set_justify(GTK_LABEL(notice), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(notice), 0.5f);
    gtk_label_set_yalign(GTK_LABEL(notice), 0.0f);
    Place(fixed, notice, layout.emptyNotice);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // There is no horizontal scrolling. The vertical bar appears only when rows overflow the list
    // height, and with overlay scrolling off it takes its own space instead of floating over the
    // cards.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
    // A single click only selects. Activation then needs a double click or the keyboard, which
    // OnRowActivated tells apart.
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    Place(fixed, scroller, layout.list);
    state.list = list;

    GtkWidget* print = Button(kPrintLabel, "print-button", layout.printButton);
    GtkWidget* cancel = Button(kCancelLabel, "cancel-button", layout.cancelButton);
    Place(fixed, print, layout.printButton);
    Place(fixed, cancel, layout.cancelButton);

    // Rows are added in vector order, so each row's index is its printer's index.
    for (const auto& entry : printers) gtk_container_add(GTK_CONTAINER(list), PrinterRow(entry));

    g_signal_connect(print, "clicked", G_CALLBACK(OnPrintClicked), &state);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancelClicked), &state);
    g_signal_connect(list, "row-activated", G_CALLBACK(OnRowActivated), &state);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), &state);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &state);
    const gulong destroyHandler =
        g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), &state);

    // Realizing before showing gives the window its native surface, which RequestDarkTitleBar
    // needs.
    gtk_widget_realize(window);
    RequestDarkTitleBar(window);
    gtk_widget_show_all(window);
    // With no printer, only the heading, the notice and Cancel remain, and Cancel takes focus.
    // Otherwise the notice is hidden and the first row is selected and focused.
    if (printers.empty()) {
        gtk_widget_hide(scroller);
        gtk_widget_hide(print);
        gtk_widget_grab_focus(cancel);
    } else {
        gtk_widget_hide(notice);
        GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0);
        gtk_list_box_select_row(GTK_LIST_BOX(list), first);
        gtk_widget_grab_focus(GTK_WIDGET(first));
    }
    CentreOnPrimaryMonitor(window, layout.client);
    gtk_window_present(GTK_WINDOW(window));

    // The dialog's own loop on the application's UI loop. A quit asked for meanwhile ends the
    // dialog as cancelled and is passed on to the loop outside.
    while (!state.ended) {
        const UiPumpResult pumped = PumpUiOnce();
        if (pumped.outcome == UiPumpOutcome::kQuit) {
            // The quit is posted again so the outer loop still sees it after the dialog returns.
            PostUiQuit(pumped.exitCode);
            Cancel(&state);
        }
    }
    state.list = nullptr;

    if (!state.destroyed) {
        // Disconnecting first keeps gtk_widget_destroy from running OnDestroy, whose Cancel would
        // wipe a printer just chosen. A window the owner already destroyed is not destroyed again.
        g_signal_handler_disconnect(window, destroyHandler);
        gtk_widget_destroy(window);
    }
    // Only a print result returns the chosen name; every cancel path returns an empty string.
    return state.result == kResultPrint ? state.selectedName : std::u16string();
}

}  // namespace WebView
