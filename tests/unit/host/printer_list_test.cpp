/*
 * Tests OrderPrinters. Names matching the default name, ignoring case, come first and are marked
 * isDefault, and the rest follow in UTF-16 code unit order. An empty or unknown default marks
 * nothing.
 */
#include "host/printer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

namespace {

using WebView::OrderPrinters;

// Each entry becomes its name, a "*" when it is the default, and a trailing space. So an empty
// list gives "" and an empty name gives a leading space.
std::string Describe(const std::vector<WebView::PrinterEntry>& entries) {
    std::string text;
    for (const auto& e : entries) text += ToUtf8(e.name) + (e.isDefault ? "*" : "") + " ";
    return text;
}

TEST(PrinterList, DefaultFirstThenCodeUnitOrder) {
    struct Case {
        std::vector<std::u16string> names;
        std::u16string defaultName;
        std::string expected;  // names in list order, "*" marks the default
    };
    // Code unit order puts 'B' (0x42) before 'a' (0x61) and 'Ä' (0xC4) after 'Z'. A default
    // matching two names that differ only in case marks both.
    const Case cases[] = {
        {{u"b", u"A"}, u"b", "b* A "},
        {{u"b", u"A"}, u"", "A b "},
        {{u"a", u"B"}, u"", "B a "},                       // upper case sorts first
        {{u"Office", u"lab"}, u"OFFICE", "Office* lab "},  // default matched ignoring case
        {{u"HP", u"hp", u"Canon"}, u"hp", "HP* hp* Canon "},
        {{u"Zeta", u"Alpha", u"Mid"}, u"missing", "Alpha Mid Zeta "},
        {{u"", u"x"}, u"", " x "},  // no default: an empty name is not marked
        {{u"ÄPrinter", u"Zebra"}, u"", "Zebra ÄPrinter "},
        {{}, u"any", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(OrderPrinters(c.names, c.defaultName)), c.expected)
            << "default " << ToUtf8(c.defaultName);
    }
}

}  // namespace
