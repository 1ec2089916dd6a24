/*
 * Checks TrackedPortalAddress. Given a navigated address, the current portal, the platform's
 * primary domain and a tenant's own domains, it returns a new portal origin to follow, or nothing.
 * The returned origin keeps the scheme, host and port as written, including their case. With no
 * listed domains, https subdomains of the platform other than the current portal are followed. The
 * bare domain, a select-tenants page in any letter case, and plain http are not followed. Listed
 * domains narrow the following to those domains, their subdomains and the platform's.
 */
#include "ui/tenant_tracking.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

TEST(TenantTracking, FollowsTenantOriginsOnly) {
    const std::u16string primary = u"tavlinapp.io";
    const std::u16string portal = u"https://alpha.tavlinapp.io";
    struct Case {
        std::u16string uri;
        std::optional<std::u16string> portal;
    };
    // Each row pairs a navigated address with the expected origin, or nullopt when the portal
    // stays as it is. Loopback http and example.com are followed here, while zoom.us is not.
    const Case cases[] = {
        {u"https://beta.tavlinapp.io/courses/1?x=1", u"https://beta.tavlinapp.io"},
        {u"https://Beta.TavlinApp.io:8443/a", u"https://Beta.TavlinApp.io:8443"},  // as written
        {u"https://alpha.tavlinapp.io/home", std::nullopt},                        // unchanged
        {u"https://tavlinapp.io/login", std::nullopt},                             // bare domain
        {u"https://beta.tavlinapp.io/select-tenants", std::nullopt},
        {u"https://beta.tavlinapp.io/SELECT-TENANTS?x", std::nullopt},
        {u"https://zoom.us/j/123", std::nullopt},
        {u"http://beta.tavlinapp.io/a", std::nullopt},  // plain http
        {u"http://127.0.0.1:47210/course", u"http://127.0.0.1:47210"},
        {u"http://localhost/a", u"http://localhost"},
        {u"https://example.com/", u"https://example.com"},
        {u"about:blank", std::nullopt},
    };
    // No tenant domains are passed, so the unrestricted rules apply.
    for (const auto& c : cases)
        EXPECT_EQ(TrackedPortalAddress(c.uri, portal, primary, {}), c.portal) << ToUtf8(c.uri);
}

// A tenant that lists its own domains is followed only onto them and onto the platform's; any
// other https site the student opens stays a plain site.
TEST(TenantTracking, ListedTenantDomainsLimitTheOriginsFollowed) {
    const std::u16string primary = u"tavlinapp.io";
    const std::u16string portal = u"https://alpha.tavlinapp.io";
    // Listed domains match regardless of case, so Learn.Example.org matches learn.example.org.
    const std::vector<std::string> domains = {"academy.example", "Learn.Example.org"};
    struct Case {
        std::u16string uri;
        std::optional<std::u16string> portal;
    };
    const Case cases[] = {
        {u"https://academy.example/course", u"https://academy.example"},
        {u"https://www.academy.example/a", u"https://www.academy.example"},
        {u"https://learn.example.org/", u"https://learn.example.org"},
        {u"https://beta.tavlinapp.io/x", u"https://beta.tavlinapp.io"},
        {u"https://example.com/", std::nullopt},
        {u"https://evilacademy.example/", std::nullopt},
        {u"https://academy.example.evil.com/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackedPortalAddress(c.uri, portal, primary, domains), c.portal) << ToUtf8(c.uri);
}

}  // namespace
