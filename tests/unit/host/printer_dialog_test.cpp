#include "host/printer_dialog.h"

#include <gtest/gtest.h>

namespace {

using namespace WebView::printer_dialog;

TEST(PrinterDialogLayout, TemplateMapsToPixelsWithWholeRows) {
    const Layout pixels = LayoutInPixels(kBaseUnitX, kBaseUnitY);
    EXPECT_EQ(pixels.client, (Rect{0, 0, 490, 446}));
    EXPECT_EQ(pixels.heading, (Rect{21, 21, 448, 34}));
    EXPECT_EQ(pixels.list, (Rect{21, 64, 448, 264}));  // 287 px, cut to six 44 px rows
    EXPECT_EQ(pixels.emptyNotice, (Rect{21, 128, 448, 85}));
    EXPECT_EQ(pixels.printButton, (Rect{217, 370, 123, 51}));
    EXPECT_EQ(pixels.cancelButton, (Rect{347, 370, 123, 51}));
    // Both buttons end inside the dialog, side by side without overlap.
    EXPECT_LE(pixels.printButton.x + pixels.printButton.width, pixels.cancelButton.x);
    EXPECT_LE(pixels.cancelButton.x + pixels.cancelButton.width, pixels.client.width);

    // Other fonts scale the same template.
    EXPECT_EQ(LayoutInPixels(8, 16).client, (Rect{0, 0, 560, 420}));
}

}  // namespace
