/*
 * Scales the dialog's template from dialog units to pixels. Horizontal values are scaled by
 * baseUnitX/4 and vertical ones by baseUnitY/8, each rounded half away from zero.
 */
#include "host/printer_dialog.h"

namespace WebView::printer_dialog {

namespace {

// MulDiv: the product divided, rounded half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // The product is formed in long long, so the multiplication does not overflow int. Negative
    // products subtract half instead of adding it: -5/2 gives (-5-1)/2 = -3, which rounds -2.5
    // away from zero.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

Rect ToPixels(const Rect& units, int baseUnitX, int baseUnitY) {
    return {ScaleRounded(units.x, baseUnitX, 4), ScaleRounded(units.y, baseUnitY, 8),
            ScaleRounded(units.width, baseUnitX, 4), ScaleRounded(units.height, baseUnitY, 8)};
}

}  // namespace

Layout TemplateInDialogUnits() {
    return {
        {0, 0, 280, 210},    // dialog
        {12, 10, 256, 16},   // heading label
        {12, 30, 256, 135},  // printer list
        {12, 60, 256, 40},   // empty notice
        {124, 174, 70, 24},  // Print
        {198, 174, 70, 24},  // Cancel
    };
}

Layout LayoutInPixels(int baseUnitX, int baseUnitY) {
    const Layout units = TemplateInDialogUnits();
    Layout pixels{ToPixels(units.client, baseUnitX, baseUnitY),
                  ToPixels(units.heading, baseUnitX, baseUnitY),
                  ToPixels(units.list, baseUnitX, baseUnitY),
                  ToPixels(units.emptyNotice, baseUnitX, baseUnitY),
                  ToPixels(units.printButton, baseUnitX, baseUnitY),
                  ToPixels(units.cancelButton, baseUnitX, baseUnitY)};
    // With base units 7 and 17 the list height is 135*17/8 = 286.875, rounded to 287 and trimmed
    // to 264, which is six 44-pixel rows. A list shorter than one row keeps its height.
    if (pixels.list.height >= kRowHeight) {
        pixels.list.height -= pixels.list.height % kRowHeight;
    }
    return pixels;
}

}  // namespace WebView::printer_dialog
