/*
 * Checks the URL helpers and the rule that decides whether a player navigation is cancelled.
 * ShouldCancelPlayerNavigation takes a target address plus the content address, the portal address
 * and the content type, and the table fixes which targets get through. The helper checks show the
 * pieces that rule is built from: the query and fragment are stripped, and the host is lowercased
 * without its port, even inside a blob address. The base domain is the last two labels, and hosts
 * are related through a shared base. The allowed media host list rejects a name that merely ends
 * in an allowed one.
 */
#include "ui/navigation_policy.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

// StripQueryAndFragment cuts at whichever of ? or # comes first, so a # before a ? also drops the
// ?y part. An address with no host, such as about:blank, gives an empty host, and two empty hosts
// never count as related.
TEST(NavigationPolicy, UrlHelpers) {
    EXPECT_EQ(StripQueryAndFragment(u"https://a.io/x?y#z"), u"https://a.io/x");
    EXPECT_EQ(StripQueryAndFragment(u"https://a.io/x#z?y"), u"https://a.io/x");
    EXPECT_EQ(PolicyHostOf(u"blob:https://Cdn.Example.com:8443/abc"), u"cdn.example.com");
    EXPECT_EQ(PolicyHostOf(u"about:blank"), u"");
    EXPECT_EQ(PolicyHostOf(u"https://x.io"), u"x.io");
    EXPECT_EQ(BaseDomainOf(u"a.b.example.com"), u"example.com");
    EXPECT_EQ(BaseDomainOf(u"example.com"), u"example.com");
    EXPECT_EQ(BaseDomainOf(u"localhost"), u"localhost");
    EXPECT_TRUE(HostsRelated(u"v1.cdn.io", u"v2.cdn.io"));
    EXPECT_TRUE(HostsRelated(u"cdn.io", u"x.cdn.io"));
    EXPECT_FALSE(HostsRelated(u"", u""));
    EXPECT_FALSE(HostsRelated(u"a.io", u"b.io"));
    EXPECT_TRUE(IsAllowedMediaHost(u"vz-123.b-cdn.net"));
    EXPECT_TRUE(IsAllowedMediaHost(u"youtube.com"));
    EXPECT_FALSE(IsAllowedMediaHost(u"notyoutube.com"));
}

TEST(NavigationPolicy, AllowsContentPortalAndMediaAndCancelsTheRest) {
    const std::u16string portal = u"https://alpha.tavlinapp.io";
    struct Case {
        std::u16string content;
        std::u16string type;
        std::u16string target;
        bool cancel;
    };
    // Each row holds the content address, the content type, the target and whether the navigation
    // is cancelled. For a lesson, about:blank, the same host, a blob on the content host and hosts
    // sharing a base domain all pass. Even for pdf, the portal's base domain and allowed media
    // hosts pass. The look-alike b-cdn.net host passes only when the content is on b-cdn.net and
    // the type is url_direct. It is cancelled for pdf and for content on another CDN host.
    const Case cases[] = {
        {u"https://v.host.net/a?t=1", u"lesson", u"about:blank", false},
        {u"https://v.host.net/a?t=1", u"lesson", u"https://v.host.net/a?t=2#x", false},
        {u"https://one.hosting.com/v", u"lesson", u"https://two.hosting.com/page", false},
        {u"https://cdn.site.org/v", u"lesson", u"blob:https://cdn.site.org/uuid", false},
        {u"https://v.host.net/a", u"lesson", u"https://evil.example/phish", true},
        {u"https://v.host.net/a", u"url_direct", u"https://evil.example/phish", true},
        {u"https://v.host.net/a", u"pdf", u"https://beta.tavlinapp.io/x", false},  // portal base
        {u"https://v.host.net/a", u"pdf", u"https://www.youtube.com/embed/x", false},  // allowed
        {u"https://zoom.us/j/1", u"url_direct", u"https://us02web.zoom.us/wc/1", false},
        {u"https://www.youtube.com/embed/a", u"url_direct", u"https://m.youtube.com/watch?v=b",
         false},
        {u"http://files.local/docs", u"lesson", u"http://files.local/docs/part2", false},
        // A family A host inside another name: only the CDN-family rule allows it.
        {u"https://vz.b-cdn.net/v.m3u8", u"url_direct", u"https://x.b-cdn.net.evil.io/v", false},
        {u"https://vz.b-cdn.net/v.m3u8", u"pdf", u"https://x.b-cdn.net.evil.io/v", true},
        {u"https://s.5centscdn.com/v", u"url_direct", u"https://x.b-cdn.net.evil.io/v", true},
        {u"https://s.5centscdn.com/v", u"url_direct", u"https://tavlin-videos.net.cdn.evil.io/v",
         false},
    };
    for (const auto& c : cases) {
        // The braced argument is built in the order content, portal, type. The failure message
        // names the content and the target, so a failing row can be found.
        const bool cancel = ShouldCancelPlayerNavigation(c.target, {c.content, portal, c.type});
        EXPECT_EQ(cancel, c.cancel) << ToUtf8(c.content) << " -> " << ToUtf8(c.target);
    }
}

}  // namespace
