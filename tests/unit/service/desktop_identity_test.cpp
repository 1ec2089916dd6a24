/*
 * Tests how identity headers are built and where they may go. DesktopIdentityHeaders turns a key
 * and name into seven fixed pairs, or nothing when either is empty; the name checks match those
 * seven names and the secret name in any letter case. DecideRequestHeaders merges the default
 * headers with the identity for platform hosts and strips identity and secret headers for all
 * others. The fixture counts calls to the identity source, so a test can show it is never asked
 * for foreign hosts.
 */
#include "service/desktop_identity.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

// The order DesktopIdentityHeaders must emit: the key and the name each appear under two names,
// and the other three pairs carry fixed flag values.
const HttpHeaders kExpected = {
    {u"desktop-app", u"true"},   {u"x-desktop-key", u"KEY"}, {u"x-desktop-name", u"Name"},
    {u"x-dk-a1f9", u"KEY"},      {u"x-dn-93xz", u"Name"},    {u"x-desktop-app", u"1"},
    {u"x-tavlin-desktop", u"1"},
};

bool operator==(const HttpHeader& a, const HttpHeader& b) {
    return a.name == b.name && a.value == b.value;
}

TEST(DesktopIdentityHeaders, SevenPairsInOrderOnlyWithKeyAndName) {
    const std::optional<HttpHeaders> headers = DesktopIdentityHeaders(u"KEY", u"Name");
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), kDesktopIdentityHeaderCount);
    for (std::size_t i = 0; i < kExpected.size(); ++i) EXPECT_TRUE((*headers)[i] == kExpected[i]);
    EXPECT_FALSE(DesktopIdentityHeaders(u"", u"Name"));
    EXPECT_FALSE(DesktopIdentityHeaders(u"KEY", u""));
}

TEST(IsIdentityHeaderName, AnyLetterCaseOfTheSevenNames) {
    for (const HttpHeader& header : kExpected) {
        EXPECT_TRUE(IsIdentityHeaderName(header.name));
        EXPECT_TRUE(IsIdentityHeaderName(ToUtf8(ToLowerCopy(header.name))));
    }
    EXPECT_TRUE(IsIdentityHeaderName(u"X-Desktop-KEY"));
    EXPECT_TRUE(IsIdentityHeaderName("DESKTOP-APP"));
    // Matching ignores letter case only: a trailing space is not trimmed, and "x-secrets" below
    // shows there is no prefix match.
    EXPECT_FALSE(IsIdentityHeaderName(u"x-desktop-key "));
    EXPECT_FALSE(IsIdentityHeaderName(u"x-secret"));
    EXPECT_TRUE(IsSecretHeaderName(u"X-Secret"));
    EXPECT_FALSE(IsSecretHeaderName(u"x-secrets"));
}

class HeaderDecision : public ::testing::Test {
protected:
    // Holds forged identity values under other letter cases, a secret and an ordinary header, so
    // each test sees which of them survive.
    HttpHeaderMap defaults = {
        {u"X-Desktop-Key", u"forged"},
        {u"desktop-app", u"forged"},
        {u"X-Secret", u"s3"},
        {u"Accept-Language", u"ar"},
    };
    int identityCalls = 0;
    DesktopIdentitySource identity = [this] {
        ++identityCalls;
        return DesktopIdentityHeaders(u"KEY", u"Name");
    };
};

TEST_F(HeaderDecision, PlatformHostGetsEachIdentityHeaderOnceAndKeepsTheSecret) {
    const auto decided = DecideRequestHeaders(u"http://localhost:1/x", u"https://portal.example",
                                              defaults, identity);
    ASSERT_TRUE(decided);
    int identityHeaders = 0;
    for (const auto& [name, value] : *decided) {
        if (IsIdentityHeaderName(name)) {
            ++identityHeaders;
            EXPECT_NE(value, u"forged") << ToUtf8(name);
        }
    }
    // A count of seven means the forged copies were replaced, not kept beside the real ones.
    EXPECT_EQ(identityHeaders, 7);
    EXPECT_EQ(decided->at(u"x-desktop-key"), u"KEY");
    EXPECT_EQ(decided->at(u"X-Secret"), u"s3");
    EXPECT_EQ(decided->at(u"Accept-Language"), u"ar");
}

TEST_F(HeaderDecision, OtherHostsLoseIdentityAndSecretHeadersAndNeverAskForTheIdentity) {
    // A user part before localhost and an unparseable string both count as foreign hosts.
    for (const char16_t* address :
         {u"https://cdn.example.net/a", u"https://user@localhost/", u"not an address"}) {
        const auto decided =
            DecideRequestHeaders(address, u"https://portal.example", defaults, identity);
        ASSERT_TRUE(decided);
        EXPECT_EQ(*decided, (HttpHeaderMap{{u"Accept-Language", u"ar"}})) << ToUtf8(address);
    }
    EXPECT_EQ(identityCalls, 0);
}

TEST_F(HeaderDecision, PortalAndItsSubDomainsCarryTheIdentity) {
    EXPECT_TRUE(
        DecideRequestHeaders(u"https://api.school.example/x", u"school.example", {}, identity)
            ->count(u"x-dk-a1f9"));
    // The portal suffix must begin at a dot, so school.example.net is not under school.example.
    EXPECT_FALSE(
        DecideRequestHeaders(u"https://school.example.net/", u"school.example", {}, identity)
            ->count(u"x-dk-a1f9"));
}

TEST_F(HeaderDecision, UnavailableIdentityStopsPlatformRequestsOnly) {
    const DesktopIdentitySource none = [] { return DesktopIdentityHeaders(u"", u"Unknown"); };
    // A source that yields no headers, or no source at all, blocks platform requests, while a
    // foreign host still gets its headers.
    EXPECT_FALSE(DecideRequestHeaders(u"https://localhost/", u"", defaults, none));
    EXPECT_FALSE(DecideRequestHeaders(u"https://localhost/", u"", defaults, nullptr));
    EXPECT_TRUE(DecideRequestHeaders(u"https://example.net/", u"", defaults, none));
}

}  // namespace
