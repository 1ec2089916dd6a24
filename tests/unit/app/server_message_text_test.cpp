#include "app/server_message_text.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

// The program's own failures become a sentence in both languages with the technical text kept
// for support; the platform's own message is shown as it was sent.
TEST(ServerMessageBoxText, ClientFailuresBecomeSentences) {
    struct Case {
        std::string message;
        std::u16string startsWith;  // empty: shown unchanged
    };
    const Case cases[] = {
        {"Send failed: 7", u"Cannot reach the academy. Check your internet connection"},
        {"Receive failed: 28", u"Cannot reach the academy."},
        {"Send failed: 12029", u"Cannot reach the academy."},  // a WinHTTP code
        {"Receive failed: answer too large", u"The academy sent an answer"},
        {"HTTPS required", u"This link points to an address"},
        {"Failed to parse URL", u"This link points to an address"},
        {"Desktop identity unavailable", u"This device could not be identified"},
        {"This lesson was withdrawn", u""},
        {"Send failed", u""},  // no code: not the client's text
    };
    for (const Case& c : cases) {
        const std::u16string text = ServerMessageBoxText(c.message);
        if (c.startsWith.empty()) {
            EXPECT_EQ(text, FromUtf8(c.message));
            EXPECT_FALSE(IsClientFailureText(c.message));
            continue;
        }
        EXPECT_TRUE(IsClientFailureText(c.message)) << c.message;
        EXPECT_TRUE(text.starts_with(c.startsWith)) << ToUtf8(text);
        EXPECT_NE(text.find(u"\u0627"), std::u16string::npos) << c.message;  // Arabic line
        EXPECT_TRUE(text.ends_with(FromUtf8(c.message))) << c.message;
    }
}

}  // namespace
