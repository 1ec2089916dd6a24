/*
 * Fixes the two message vocabularies. ClassifyInitScreenMessage and ClassifyPlayerMessage turn a
 * page's postMessage text into a command enum and return kNone for anything not matched exactly.
 * Letter case and trailing spaces both matter.
 */
#include "ui/web_messages.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

TEST(WebMessages, InitScreenVocabularyIsExact) {
    struct Case {
        std::u16string message;
        InitScreenCommand command;
    };
    // requestPrint is recognised bare, as a JSON string, or as a string value anywhere in a JSON
    // object. The navigation bar's btn_ words count only as bare text.
    const Case cases[] = {
        {u"requestPrint", InitScreenCommand::kPrint},
        {u"\"requestPrint\"", InitScreenCommand::kPrint},
        {u"{\"type\":\"requestPrint\"}", InitScreenCommand::kPrint},
        {u"{\"a\":1,\"b\":\"requestPrint\"}", InitScreenCommand::kPrint},
        {u"requestprint", InitScreenCommand::kNone},
        {u"requestPrint ", InitScreenCommand::kNone},
        {u"btn_home", InitScreenCommand::kHome},
        {u"btn_back", InitScreenCommand::kBack},
        {u"btn_reload", InitScreenCommand::kReload},
        {u"btn_fullscreen", InitScreenCommand::kFullscreen},
        {u"\"btn_home\"", InitScreenCommand::kNone},  // the bar's words count only bare
        {u"BTN_HOME", InitScreenCommand::kNone},
        {u"", InitScreenCommand::kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyInitScreenMessage(c.message), c.command) << ToUtf8(c.message);
}

TEST(WebMessages, PlayerVocabularyAcceptsJsonStringForms) {
    struct Case {
        std::u16string message;
        PlayerCommand command;
    };
    // The player accepts a bare word or a JSON string, and accepts requestPrint inside an array
    // too. An object wrapping pageLoaded, or an unclosed quote, gives kNone.
    const Case cases[] = {
        {u"requestPrint", PlayerCommand::kPrint},
        {u"[\"requestPrint\"]", PlayerCommand::kPrint},
        {u"toggleFullscreen", PlayerCommand::kToggleFullscreen},
        {u"\"toggleFullscreen\"", PlayerCommand::kToggleFullscreen},
        {u"pageLoaded", PlayerCommand::kPageLoaded},
        {u"\"pageLoaded\"", PlayerCommand::kPageLoaded},
        {u"PageLoaded", PlayerCommand::kNone},
        {u"{\"m\":\"pageLoaded\"}", PlayerCommand::kNone},
        {u"\"pageLoaded", PlayerCommand::kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPlayerMessage(c.message), c.command) << ToUtf8(c.message);
}

}  // namespace
