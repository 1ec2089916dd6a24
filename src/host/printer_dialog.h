#pragma once
// The host's own printer dialog: a dark, fixed-size dialog titled "Select Printer" with a
// heading, the printer list (the default printer marked with a "DEFAULT" badge), a two-line
// notice when there is no printer, and the Print and Cancel buttons. Escape and the close box
// cancel, Enter does nothing, a double click on a printer prints to it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/browser_engine.h"
#include "host/printer_list.h"

namespace WebView {

// Lists the printers afresh and runs the dialog modally on the owner; the chosen printer's
// name, or empty when the user cancelled.
std::u16string ShowPrinterDialog(ParentWindow owner);

// Runs the dialog for the given printers (in list order; the first row starts selected).
// Provided by the target's adapter.
std::u16string RunPrinterDialog(ParentWindow owner, const std::vector<PrinterEntry>& printers);

namespace printer_dialog {

// Every text the student reads is bilingual, English then Arabic (the badge is a fixed mark).
inline constexpr std::u16string_view kTitle = u"Select Printer / اختيار الطابعة";
inline constexpr std::u16string_view kHeading = u"Choose a printer / اختر طابعة";
// Two lines: the English sentence, then the Arabic one.
inline constexpr std::u16string_view kEmptyNotice =
    u"No printer was found. Add a printer, then try again.\n"
    u"لم يتم العثور على طابعة. أضف طابعة ثم حاول مرة أخرى.";
inline constexpr std::u16string_view kPrintLabel = u"Print / طباعة";
inline constexpr std::u16string_view kCancelLabel = u"Cancel / إلغاء";
inline constexpr std::u16string_view kDefaultBadge = u"DEFAULT";

// The dialog ends with one of these.
inline constexpr int kResultPrint = 1;
inline constexpr int kResultCancel = 2;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline constexpr Rgb kDialogBackground{20, 21, 25};
inline constexpr Rgb kListBackground{28, 30, 36};
inline constexpr Rgb kListText{230, 235, 240};
inline constexpr Rgb kStaticText{240, 242, 245};
inline constexpr Rgb kRowFill{34, 37, 45};
inline constexpr Rgb kRowBorder{46, 50, 62};
inline constexpr Rgb kRowText{225, 230, 240};
inline constexpr Rgb kSelectedRowFill{37, 99, 235};
inline constexpr Rgb kSelectedRowBorder{59, 130, 246};
inline constexpr Rgb kSelectedRowText{255, 255, 255};
inline constexpr Rgb kBadgeFill{59, 130, 246};
inline constexpr Rgb kBadgeText{255, 255, 255};
inline constexpr Rgb kSelectedBadgeFill{255, 255, 255};
inline constexpr Rgb kSelectedBadgeText{37, 99, 235};
inline constexpr Rgb kPrintFill{37, 99, 235};
inline constexpr Rgb kPrintFillPressed{29, 78, 216};
inline constexpr Rgb kPrintBorder{59, 130, 246};
inline constexpr Rgb kPrintBorderPressed{29, 78, 216};
inline constexpr Rgb kPrintText{255, 255, 255};
inline constexpr Rgb kCancelFill{45, 48, 58};
inline constexpr Rgb kCancelFillPressed{35, 37, 45};
inline constexpr Rgb kCancelBorder{60, 64, 76};
inline constexpr Rgb kCancelBorderPressed{45, 48, 58};
inline constexpr Rgb kCancelText{210, 215, 225};

// Fonts by character height in pixels and weight.
struct FontSpec {
    int pixelHeight = 13;
    int weight = 400;
};
inline constexpr FontSpec kTitleFont{15, 700};
inline constexpr FontSpec kNormalFont{13, 400};
inline constexpr FontSpec kStrongFont{13, 600};
inline constexpr FontSpec kBadgeFont{10, 700};

// Rows and their rounded cards, in pixels.
inline constexpr int kRowHeight = 44;
inline constexpr int kCardInsetX = 4;
inline constexpr int kCardInsetY = 3;
inline constexpr int kCardCorner = 8;  // corner ellipse size: radius 4
inline constexpr int kNameInsetLeft = 12;
inline constexpr int kNameInsetRight = 10;
inline constexpr int kNameInsetRightBesideBadge = 75;
inline constexpr int kBadgeLeftInset = 70;  // from the card's right edge
inline constexpr int kBadgeRightInset = 10;
inline constexpr int kBadgeHeight = 20;
inline constexpr int kBadgeCorner = 10;  // radius 5
inline constexpr int kButtonCorner = 8;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Layout {
    Rect client;  // the dialog's client area
    Rect heading;
    Rect list;
    Rect emptyNotice;
    Rect printButton;
    Rect cancelButton;
};

// The dialog's template in dialog units (the font's average character width is 4 units, its
// height 8 units).
Layout TemplateInDialogUnits();

// The template in pixels for the dialog font's base units (average character width and
// height in pixels), rounded like the system's dialog-unit mapping. The list keeps only whole
// rows, as a list box without partial rows does.
Layout LayoutInPixels(int baseUnitX, int baseUnitY);

// Base units of the dialog font (10 point at 96 dots per inch).
inline constexpr int kBaseUnitX = 7;
inline constexpr int kBaseUnitY = 17;

}  // namespace printer_dialog
}  // namespace WebView
