/*
 * Pins the exact HTML that BuildPlayerPage produces: a full-window iframe for the content address,
 * a click-through watermark overlay, and a closing script that posts pageLoaded to the host. The
 * address, watermark and title are HTML-escaped before they are inserted.
 */
#include "ui/player_page.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

// The & in the content address appears as &amp; inside the single-quoted src attribute, and the
// whole page is one line.
const std::u16string kExpectedPage =
    u"<!DOCTYPE html><html><head><meta charset='utf-8'><title>Course</title><style>"
    u"*{margin:0;padding:0;}html,body{width:100%;height:100%;overflow:hidden;}"
    u"iframe{width:100%;height:100%;border:none;}</style></head><body>"
    u"<iframe src='https://cdn.example/lesson?a=1&amp;b=2' allowfullscreen "
    u"allow='accelerometer;autoplay;clipboard-write;encrypted-media;gyroscope;picture-in-picture'>"
    u"</iframe><div style='position:fixed;top:0;left:0;width:100%;height:100%;pointer-events:none;"
    u"z-index:9999;opacity:0.15;display:flex;align-items:center;justify-content:center;"
    u"font-size:3vw;color:red;transform:rotate(-30deg);font-family:Arial,sans-serif;"
    u"font-weight:bold;'>student 0100</div><script>"
    u"window.chrome.webview.postMessage('pageLoaded');</script></body></html>";

TEST(PlayerPage, BuildsTheWholeFramePageOnOneLine) {
    // Fixes the length of the shared watermark style at 247 characters, so a change to that style
    // fails here as well as in the page comparison.
    EXPECT_EQ(kPlayerWatermarkStyle.size(), 247u);
    const auto page =
        BuildPlayerPage(u"https://cdn.example/lesson?a=1&b=2", u"student 0100", u"Course");
    EXPECT_EQ(page, kExpectedPage);
    EXPECT_EQ(page.find(u'\n'), std::u16string::npos);
}

// Single quotes become &#39; because src is single-quoted. Without that, this address would end
// src and add an onload attribute.
TEST(PlayerPage, EscapesWatermarkAddressAndTitle) {
    const auto page =
        BuildPlayerPage(u"https://x.io/a'onload='alert(1)", u"a&b <c> \"d\" 'e'", u"<T>");
    EXPECT_NE(page.find(u">a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;</div>"),
              std::u16string::npos);
    EXPECT_NE(page.find(u"src='https://x.io/a&#39;onload=&#39;alert(1)'"), std::u16string::npos);
    EXPECT_NE(page.find(u"<title>&lt;T&gt;</title>"), std::u16string::npos);
}

// An empty watermark leaves the div with no text instead of dropping it.
TEST(PlayerPage, EmptyWatermarkGivesEmptyElement) {
    const auto page = BuildPlayerPage(u"https://x.io/v", u"", u"T");
    EXPECT_NE(page.find(u"font-weight:bold;'></div><script>"), std::u16string::npos);
}

}  // namespace
