#include "util/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsAndReplacesInvalidInput) {
    EXPECT_EQ(ToUtf8(u""), "");
    EXPECT_EQ(ToUtf8(u"a\u00e4\u0645\U0001F600"), "a\xc3\xa4\xd9\x85\xf0\x9f\x98\x80");
    EXPECT_EQ(FromUtf8("a\xc3\xa4\xd9\x85\xf0\x9f\x98\x80"), u"a\u00e4\u0645\U0001F600");
    // Unpaired surrogates and invalid UTF-8 become U+FFFD.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xef\xbf\xbd");
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xc3"), u"\uFFFD");
    EXPECT_EQ(FromUtf8("\xed\xa0\x80"), u"\uFFFD");  // an encoded surrogate
}

TEST(ToLowerCopy, LowersAsciiLettersOnly) {
    EXPECT_EQ(ToLowerCopy(u"PELNOR:AbZ\u00c4\u0130"), u"pelnor:abz\u00c4\u0130");
    EXPECT_EQ(ToLowerAscii("X-Desktop-KEY"), "x-desktop-key");
}

TEST(TrimWhitespace, RemovesExactlyFourBlankKinds) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"", u""},
        {u" \t\r\n", u""},
        {u"\n a b \t", u"a b"},
        {u"\u00a0x\u00a0", u"\u00a0x\u00a0"},  // non-breaking spaces stay
        {u"\vx", u"\vx"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimWhitespace(c.in), c.out) << ToUtf8(c.in);
}

TEST(SplitWide, FollowsLineReadingRule) {
    using V = std::vector<std::u16string>;
    EXPECT_EQ(SplitWide(u"a::b:", u':'), (V{u"a", u"", u"b"}));
    EXPECT_EQ(SplitWide(u"", u':'), V{});
    EXPECT_EQ(SplitWide(u"abc", u':'), V{u"abc"});
    EXPECT_EQ(SplitWide(u":", u':'), V{u""});
    EXPECT_EQ(SplitWide(u"::", u':'), (V{u"", u""}));
    EXPECT_EQ(SplitWide(u"x:y:z", u':'), (V{u"x", u"y", u"z"}));
}

TEST(Escaping, HtmlAndScriptLiterals) {
    EXPECT_EQ(EscapeHtml(u"a<b & 'c'"), u"a&lt;b &amp; &#39;c&#39;");
    EXPECT_EQ(EscapeHtml(u"\"x\">\u0645"), u"&quot;x&quot;&gt;\u0645");
    EXPECT_EQ(EscapeJsString(u"a\nb'</script>"), u"a\\nb\\'\\x3C/script\\x3E");
    EXPECT_EQ(EscapeJsString(u"\r\"\\\t\u2028"), u"\\r\\\"\\\\\t\u2028");
}

TEST(PercentEncode, EncodesUtf8BytesLowerHex) {
    EXPECT_EQ(PercentEncode(u"a b/\u00e4"), u"a%20b%2f%c3%a4");
    EXPECT_EQ(PercentEncode(u"AZaz09-._~"), u"AZaz09-._~");
    EXPECT_EQ(PercentEncode(u"https://x.io"), u"https%3a%2f%2fx.io");
}

TEST(PercentDecode, UsesStreamExtractionQuirks) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"%41%2x%zz%4", u"A\x02%zz%4"},
        {u"%2B%2b+", u"+++"},
        {u"%", u"%"},
        {u"%4", u"%4"},
        {u"% 9", u"\x09"},       // leading blank skipped
        {u"%+5", u"\x05"},       // sign accepted
        {u"%c3%a4", u"\u00e4"},  // bytes are joined before UTF-8 decoding
        {u"100%", u"100%"},
        {u"%%41", u"%A"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << ToUtf8(c.in);
}

TEST(Base64, EncodesAndDecodesWithEarlyStop) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode(std::string("\xff\x00\xfe", 3)), "/wD+");
    EXPECT_EQ(Base64Decode("YWI=more text"), "ab");
    EXPECT_EQ(Base64Decode("YWJj"), "abc");
    EXPECT_EQ(Base64Decode("YWJjZA"), "abcd");
    EXPECT_EQ(Base64Decode("YWJjZGU"), "abcde");
    EXPECT_EQ(Base64Decode("YWJj ZGVm"), "abc");  // a blank ends the input
    EXPECT_EQ(Base64Decode("Y"), "");
    EXPECT_EQ(Base64Decode("/wD+"), std::string("\xff\x00\xfe", 3));
}

TEST(HexEncode, TwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(HexEncode(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
    EXPECT_EQ(HexEncode(""), "");
}

}  // namespace
