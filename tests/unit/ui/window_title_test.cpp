/*
 * Checks PlayerWindowTitle: the trimmed content title with line breaks and tabs turned into
 * spaces, then an em dash, then the product name, V and the version. A blank title leaves just the
 * product and the version.
 */
#include <gtest/gtest.h>

#include "ui/window_title.h"

namespace {

TEST(WindowTitle, PlayerTitleLeadsWithTheContentTitleWhenThereIsOne) {
    const std::u16string product = u"مشغل";
    const struct {
        std::u16string contentTitle, expected;
    } cases[] = {
        {u"Lesson 2: Reading timetables", u"Lesson 2: Reading timetables \u2014 مشغل V 4.17.0"},
        {u"  Line\none\t ", u"Line one \u2014 مشغل V 4.17.0"},  // no control character in the bar
        {u"", u"مشغل V 4.17.0"},
        {u" \r\n", u"مشغل V 4.17.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerWindowTitle(c.contentTitle, product, u"4.17.0"), c.expected);
}

}  // namespace
