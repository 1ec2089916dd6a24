/*
 * Checks the injected JavaScript snippets by their text alone. Each snippet must open with its own
 * window flag guard, end as an immediately called function, and contain the element ids, style
 * strings, event hooks and postMessage words it relies on. The navigation bar's message words are
 * the btn_ words that ClassifyInitScreenMessage accepts. The tests also fix the order of the bar's
 * buttons. They check that BuildWatermarkScript places escaped text between the stored head and
 * tail, so quotes, backslashes, line breaks or markup in the text cannot end the string.
 */
#include "ui/page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

namespace {

// Plain substring test; an empty part is always found.
bool Contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

// Each script is one function expression run at once, whose first statements are its guard.
TEST(PageScripts, EveryScriptIsGuardedAndCarriesItsIdsAndLooks) {
    // name labels failures through SCOPED_TRACE, guard is the window property the script sets, and
    // parts are literal fragments that must appear verbatim.
    struct Case {
        const char* name;
        std::u16string script;
        std::u16string guard;
        std::vector<std::u16string> parts;
    };
    // Style fragments are compared character for character, so any edit to a script's CSS must be
    // copied here. The watermark case is built from the text x because only its fixed parts are
    // checked.
    const std::vector<Case> cases = {
        {"loader",
         std::u16string(kLoaderScript),
         u"_tavlinLoaderAdded",
         {u"'tavlin-full-loader'",
          u"'position:fixed;top:0;left:0;width:100vw;height:100vh;background:#202020;"
          u"z-index:2147483647;display:flex;flex-direction:column;justify-content:center;"
          u"align-items:center;transition:opacity 0.5s ease-out;'",
          u"border:6px solid rgba(255,255,255,0.2);border-top-color:#3498db;",
          u"animation:tavlin-spin 1s linear infinite;margin-bottom:20px;",
          u"'جاري التحميل...\\u200F Loading...'", u"text.dir = 'ltr'", u"@keyframes tavlin-spin",
          u"addEventListener('load', hideLoader)", u"setTimeout(hideLoader, 5000)",
          u"window !== window.top"}},
        {"print redirect",
         std::u16string(kPrintRedirectScript),
         u"_tavlinPrintBlockAdded",
         {u"postMessage('requestPrint')", u"set: function () {},", u"configurable: false",
          u"e.key === 'p'", u"e.key === 's'", u"e.shiftKey && e.key === 'S'", u"e.key === 'O'",
          u"'beforeprint'"}},
        {"watermark",
         BuildWatermarkScript(u"x"),
         u"_tavlinWatermarkAdded",
         {u"'tavlin-watermark'",
          u"'position:fixed;top:0;left:0;width:100%;height:100%;pointer-events:none;"
          u"z-index:2147483646;opacity:0.15;display:flex;align-items:center;"
          u"justify-content:center;font-size:3vw;color:red;transform:rotate(-30deg);"
          u"font-family:Arial,sans-serif;font-weight:bold;'",
          u"MutationObserver", u"childList: true, subtree: true"}},
        {"print button",
         std::u16string(kPrintButtonScript),
         u"_tavlinPrintBtnAdded",
         {u"'tavlin-print-btn'", u"'\\uD83D\\uDDA8'", u"title = 'Print'",
          u"'position:fixed;bottom:24px;right:24px;width:48px;height:48px;border-radius:50%;"
          u"border:none;background:rgba(33,150,243,0.9);color:white;font-size:22px;"
          u"cursor:pointer;z-index:2147483647;display:flex;align-items:center;"
          u"justify-content:center;box-shadow:0 4px 12px rgba(0,0,0,0.3);"
          u"transition:transform 0.2s,background 0.2s;'",
          u"'scale(1.1)'", u"'rgba(33,150,243,1)'", u"postMessage('requestPrint')",
          u"MutationObserver"}},
        {"navigation bar",
         std::u16string(kNavigationBarScript),
         u"_tavlinNavAdded",
         {u"'tavlin-nav-container'", u"'tavlin-full-loader'", u"_tavlinLoaderTimeout",
          u"'beforeunload', showLoader", u"localStorage.getItem(key) || '20'",
          u"setItem('tn_nx', drag.x)", u"setItem('tn_ny', drag.y)",
          u"Math.abs(dx) > 3 || Math.abs(dy) > 3", u"z-index:2147483646",
          u"background:rgba(0, 0, 0, 0.4);backdrop-filter:blur(10px);border-radius:12px;",
          u"message: 'btn_home', loader: true", u"message: 'btn_back', loader: true",
          u"message: 'btn_reload', loader: true", u"message: 'btn_fullscreen', loader: false",
          u"'8px 16px'", u"'120px'", u"'scale(1.05)'", u"'pageshow', hideLoader"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For guard _tavlinNavAdded, the script must start with (function () {, then if
        // (window._tavlinNavAdded) return;, then window._tavlinNavAdded = true;, each on its own
        // line with four-space indentation. A second run in the same page therefore returns before
        // doing anything.
        const std::u16string opening = u"(function () {\n    if (window." + c.guard +
                                       u") return;\n    window." + c.guard + u" = true;\n";
        // rfind from position 0 can only match at index 0, so this is a starts-with test that
        // yields 0 or npos.
        EXPECT_EQ(c.script.rfind(opening, 0), 0u);
        EXPECT_TRUE(c.script.ends_with(u"})();"));
        for (const auto& part : c.parts) EXPECT_TRUE(Contains(c.script, part)) << ToUtf8(part);
    }
}

// Only fullscreen is asserted to be found. If any earlier word were missing, its npos would be the
// largest value and would fail the ordering checks anyway.
TEST(PageScripts, NavigationBarButtonsComeInTheirOrder) {
    const std::u16string_view bar = kNavigationBarScript;
    const auto home = bar.find(u"'btn_home'");
    const auto back = bar.find(u"'btn_back'");
    const auto reload = bar.find(u"'btn_reload'");
    const auto fullscreen = bar.find(u"'btn_fullscreen'");
    ASSERT_NE(fullscreen, std::u16string_view::npos);
    EXPECT_LT(home, back);
    EXPECT_LT(back, reload);
    EXPECT_LT(reload, fullscreen);
}

// The watermark text lands inside a single-quoted script string: the parts meet at the quotes
// and the text between them cannot end the string, the statement or a script element.
TEST(PageScripts, WatermarkTextIsEscapedBetweenTheStoredParts) {
    // The head must end by opening a single-quoted string and the tail must close it, so whatever
    // BuildWatermarkScript inserts is only string content.
    EXPECT_TRUE(kWatermarkScriptHead.ends_with(u"textContent = '"));
    EXPECT_TRUE(kWatermarkScriptTail.starts_with(u"';\n"));

    // Covers each escape the builder applies: single and double quotes, a backslash, newline and
    // carriage return, and the < and > of markup. The Arabic letter passes through unchanged.
    const std::u16string text = u"O'Brien \"x\" C:\\dir\nline2\r</script><b>ع";
    const std::u16string script = BuildWatermarkScript(text);
    // Quotes and the backslash gain a backslash, newline and carriage return become \n and \r, and
    // < and > become \x3C and \x3E, so no closing script tag appears in the page.
    const std::u16string expectedMiddle =
        u"O\\'Brien \\\"x\\\" C:\\\\dir\\nline2\\r\\x3C/script\\x3E\\x3Cb\\x3Eع";
    EXPECT_EQ(script, std::u16string(kWatermarkScriptHead) + expectedMiddle +
                          std::u16string(kWatermarkScriptTail));
    EXPECT_FALSE(Contains(script, u"</script>"));

    // Empty text yields just the head followed by the tail, which is an empty string literal.
    EXPECT_EQ(BuildWatermarkScript(u""),
              std::u16string(kWatermarkScriptHead) + std::u16string(kWatermarkScriptTail));
}

}  // namespace
