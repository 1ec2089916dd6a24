/*
 * Tests DecideRequest. It takes RequestFilterSettings (portal address, optional identity headers,
 * tenant options and domains, header rules) and a request address. It either answers the request
 * itself with a status and reason, or lets it out with headers to set and names to strip. The
 * cases also show that plain http to a platform host is refused before a missing identity is
 * reported, and that answered requests carry no headers. Separate tests cover header-name
 * classification and the JSON round trip of the settings.
 */
#include "host/request_filter.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

using namespace WebView;

// Seven identity headers. Tests compare setHeaders to this list in this order, so identity headers
// go out in settings order.
std::vector<HeaderPair> Identity() {
    return {{"desktop-app", "true"},  {"x-desktop-key", "K"}, {"x-desktop-name", "N"},
            {"x-dk-a1f9", "K"},       {"x-dn-93xz", "N"},     {"x-desktop-app", "1"},
            {"x-tavlin-desktop", "1"}};
}

// Every test starts from these settings, with the identity present.
RequestFilterSettings Settings(std::u16string portal = u"https://school.tavlinapp.io/") {
    RequestFilterSettings settings;
    settings.portalAddress = std::move(portal);
    settings.identity = Identity();
    return settings;
}

TEST(RequestFilter, PlainAnswersAndIdentity) {
    struct Case {
        const char16_t* uri;
        int status;  // 0: goes out
        bool identity;
    };
    // Host matching ignores case, ports and sub-domain depth. Loopback names take the identity
    // over plain http, while other platform hosts over http get 403. Host names ending in the same
    // letters without a dot boundary are not platform hosts. Service-worker script names get 404
    // on every host. Hosts with a trailing dot, user info, port 0 or an empty port are never
    // platform hosts.
    const Case cases[] = {
        // HTTPS rule: upper-case scheme, mixed-case sub-domain of the portal, explicit port.
        {u"HTTP://Media.School.TavlinApp.io:8080/a.png", 403, false},
        {u"http://tavlin.tech/", 403, false},
        {u"http://localhost/page", 0, true},
        {u"http://localhost:47210/page", 0, true},
        {u"http://127.0.0.1:9/x", 0, true},
        {u"https://localhost/x", 0, true},
        {u"http://example.org/", 0, false},
        {u"https://school.tavlinapp.io/lesson", 0, true},
        {u"https://a.b.tavlinapp.co/deep", 0, true},
        {u"https://nottavlinapp.io/", 0, false},
        {u"https://zoom.us/j/1", 0, false},
        // Service-worker scripts, in any case and position, also on other hosts.
        {u"https://school.tavlinapp.io/FRONT/SW.JS?v=3", 404, false},
        {u"https://example.org/select-tenants-sw.js", 404, false},
        {u"http://localhost/front/workbox-abc.js", 404, false},
        // Unreadable hosts are never platform hosts.
        {u"https://school.tavlinapp.io./", 0, false},
        {u"https://user@school.tavlinapp.io/", 0, false},
        {u"https://school.tavlinapp.io:0/", 0, false},
        {u"https://school.tavlinapp.io:/", 0, false},
    };
    for (const auto& c : cases) {
        const FilterDecision d = DecideRequest(Settings(), c.uri, false);
        // A request is answered exactly when its status is non-zero.
        EXPECT_EQ(d.answered, c.status != 0) << ToUtf8(c.uri);
        EXPECT_EQ(d.status, c.status) << ToUtf8(c.uri);
        EXPECT_EQ(d.setHeaders, c.identity ? Identity() : std::vector<HeaderPair>{})
            << ToUtf8(c.uri);
    }
    // Requests that must not carry the identity lose whatever identity headers they had.
    EXPECT_TRUE(DecideRequest(Settings(), u"https://example.org/", false).stripIdentity);
    EXPECT_FALSE(DecideRequest(Settings(), u"https://school.tavlinapp.io/", false).stripIdentity);
    // Name checks ignore case and also cover secret-looking names beyond the identity list.
    EXPECT_TRUE(IsIdentityOrSecretHeaderName("X-Desktop-Key"));
    EXPECT_TRUE(IsIdentityOrSecretHeaderName("x-secret"));
    EXPECT_FALSE(IsIdentityOrSecretHeaderName("Referer"));
    EXPECT_EQ(DecideRequest(Settings(), u"http://tavlin.tech/", false).reason, "HTTPS required");
    EXPECT_EQ(DecideRequest(Settings(), u"https://x.io/front/sw.js", false).reason, "Not Found");
}

// Without an identity, requests to platform hosts are refused with 503 rather than sent bare;
// other hosts go out as usual.
TEST(RequestFilter, UnavailableIdentityAnswers503OnPlatformHostsOnly) {
    RequestFilterSettings settings = Settings();
    settings.identity.reset();
    const FilterDecision platform =
        DecideRequest(settings, u"https://school.tavlinapp.io/api", false);
    EXPECT_TRUE(platform.answered);
    EXPECT_EQ(platform.status, 503);
    EXPECT_EQ(platform.reason, "Desktop identity unavailable");
    EXPECT_FALSE(DecideRequest(settings, u"https://example.org/", true).answered);
    // The HTTPS rule comes first.
    EXPECT_EQ(DecideRequest(settings, u"http://school.tavlinapp.io/", false).status, 403);
}

TEST(RequestFilter, TenantDocumentsGetTheIdentityOnlyWhenAsked) {
    const std::u16string tenantPage = u"https://academy.example.com/course";
    struct Case {
        bool onTenantDocuments;
        bool isDocument;
        const char16_t* portal;
        bool identity;
    };
    // A non-platform page gets the identity only as a document, only with
    // identityOnTenantDocuments set, and only when the portal is on the primary domain. The second
    // portal domain here gives none.
    const Case cases[] = {
        {true, true, u"https://tavlinapp.io", true},
        {true, false, u"https://tavlinapp.io", false},        // images and scripts of it
        {false, true, u"https://tavlinapp.io", false},        // the player window
        {true, true, u"https://school.tavlinapp.co", false},  // portal not on the primary domain
    };
    for (const auto& c : cases) {
        RequestFilterSettings settings = Settings(c.portal);
        settings.identityOnTenantDocuments = c.onTenantDocuments;
        const FilterDecision d = DecideRequest(settings, tenantPage, c.isDocument);
        EXPECT_FALSE(d.answered);
        EXPECT_EQ(!d.setHeaders.empty(), c.identity)
            << c.onTenantDocuments << c.isDocument << ToUtf8(c.portal);
    }
    // A tenant that lists its domains: a document elsewhere is no tenant document.
    RequestFilterSettings listed = Settings(u"https://tavlinapp.io");
    listed.identityOnTenantDocuments = true;
    listed.tenantDomains = {"example.com"};
    EXPECT_FALSE(DecideRequest(listed, tenantPage, true).setHeaders.empty());
    EXPECT_TRUE(DecideRequest(listed, u"https://example.org/", true).setHeaders.empty());
    EXPECT_TRUE(DecideRequest(listed, u"https://example.org/", true).stripIdentity);
}

TEST(RequestFilter, WindowRulesFollowTheIdentity) {
    RequestFilterSettings settings = Settings(u"https://school.tavlinapp.io/");
    RequestHeaderRule platformRule;
    platformRule.scope = RuleScope::kPlatformHosts;
    platformRule.name = "x-client-type";
    platformRule.value = "desktop";
    RequestHeaderRule referer;
    referer.scope = RuleScope::kUrlContains;
    referer.urlMarkers = {"youtube.com", "youtu.be"};
    referer.name = "Referer";
    referer.valueSource = RuleValue::kPortalWithoutTrailingSlash;
    RequestHeaderRule emptyValue = platformRule;
    emptyValue.name = "x-empty";
    emptyValue.value = "";
    RequestHeaderRule overridesIdentity = platformRule;
    overridesIdentity.name = "X-Desktop-App";
    overridesIdentity.value = "2";
    settings.headerRules = {platformRule, referer, emptyValue, overridesIdentity};

    // On a platform host, a rule whose name matches an identity header ignoring case replaces that
    // header in place. So entry 5, x-desktop-app, becomes X-Desktop-App with value 2. Other
    // platform rules are appended, the empty-value rule sets nothing, and the marker rule does not
    // apply because the address holds no marker.
    FilterDecision d = DecideRequest(settings, u"https://school.tavlinapp.io/x", false);
    std::vector<HeaderPair> expected = Identity();
    expected[5] = {"X-Desktop-App", "2"};
    expected.push_back({"x-client-type", "desktop"});
    EXPECT_EQ(d.setHeaders, expected);

    // Markers match ignoring case, and the Referer takes the portal address with its trailing
    // slash cut. The host is not a platform host, so no identity is added.
    d = DecideRequest(settings, u"https://www.YouTube.com/embed/abc", false);
    EXPECT_EQ(d.setHeaders, (std::vector<HeaderPair>{{"Referer", "https://school.tavlinapp.io"}}));
    // Another host: the platform-only names are removed (a redirect may have carried them),
    // while a rule of its own scope, such as the Referer, is left to the engine.
    d = DecideRequest(settings, u"https://example.org/", false);
    EXPECT_TRUE(d.setHeaders.empty());
    // The names come in rule order, and the empty-value rule is included.
    EXPECT_EQ(d.stripHeaders,
              (std::vector<std::string>{"x-client-type", "x-empty", "X-Desktop-App"}));
    EXPECT_TRUE(
        DecideRequest(settings, u"https://school.tavlinapp.io/x", false).stripHeaders.empty());
    // Answered requests get no window headers.
    d = DecideRequest(settings, u"http://school.tavlinapp.io/", false);
    EXPECT_TRUE(d.answered);
    EXPECT_TRUE(d.setHeaders.empty());
}

// A request whose redirects the engine follows without asking again gets neither the identity
// nor a platform-only header, even to the platform, and has both stripped; other rules stand.
TEST(RequestFilter, RequestsWithUnseenRedirectsNeverCarryTheIdentity) {
    // The rule without an explicit scope is handled as platform-only here, so it is stripped
    // together with the identity. The marker rule still applies, on loopback as well as on the
    // portal host.
    RequestFilterSettings settings = Settings(u"https://school.tavlinapp.io/");
    settings.identityOnTenantDocuments = true;
    RequestHeaderRule platformRule;
    platformRule.name = "x-client-type";
    platformRule.value = "desktop";
    RequestHeaderRule marker;
    marker.scope = RuleScope::kUrlContains;
    marker.urlMarkers = {"/api/"};
    marker.name = "x-other";
    marker.value = "1";
    settings.headerRules = {platformRule, marker};
    for (const char16_t* uri : {u"https://school.tavlinapp.io/api/x", u"http://127.0.0.1/api/x"}) {
        const FilterDecision d = DecideRequest(settings, uri, false, /*redirectsUnseen=*/true);
        EXPECT_FALSE(d.answered);
        EXPECT_TRUE(d.stripIdentity);
        EXPECT_EQ(d.setHeaders, (std::vector<HeaderPair>{{"x-other", "1"}})) << ToUtf8(uri);
        EXPECT_EQ(d.stripHeaders, std::vector<std::string>{"x-client-type"});
    }
    // Plain http to a platform host is still answered 403 first.
    EXPECT_TRUE(DecideRequest(settings, u"http://school.tavlinapp.io/", false, true).answered);
}

TEST(RequestFilter, SettingsTravelAsJson) {
    // A non-ASCII, quoted portal address must survive serializing and parsing unchanged, and so
    // must default settings.
    RequestFilterSettings settings = Settings(u"https://школа.example/\"quoted\"");
    settings.identityOnTenantDocuments = true;
    settings.tenantDomains = {"academy.example"};
    RequestHeaderRule rule;
    rule.scope = RuleScope::kUrlContains;
    rule.urlMarkers = {"youtube.com"};
    rule.name = "Referer";
    rule.valueSource = RuleValue::kPortalWithoutTrailingSlash;
    settings.headerRules = {rule};
    EXPECT_EQ(ParseFilterSettings(SerializeFilterSettings(settings)), settings);

    RequestFilterSettings noIdentity;
    EXPECT_EQ(ParseFilterSettings(SerializeFilterSettings(noIdentity)), noIdentity);

    // Rejected inputs: empty text, an array, a portal that is not a string, an object with only a
    // portal, non-JSON text, and an otherwise complete object whose one rule has an unknown scope.
    for (const char* bad : {"", "[]", "{\"portal\":1}", "{\"portal\":\"x\"}", "not json",
                            "{\"portal\":\"x\",\"identity\":null,\"tenantDocuments\":true,"
                            "\"rules\":[{\"scope\":\"other\",\"markers\":[],\"name\":\"a\","
                            "\"source\":\"fixed\",\"value\":\"\"}]}"}) {
        EXPECT_FALSE(ParseFilterSettings(bad)) << bad;
    }
}

}  // namespace
