/*
 * Checks the URL rules: which hosts count as the platform, which platform requests are insecure,
 * which origins are trusted for media, and which tenant document origin is allowed. HostOf returns
 * a lower-cased host only for well-formed http or https addresses, and the other rules reject the
 * addresses it refuses. The cases are built from the tenant profile's domain lists, and each is
 * run with both narrow and UTF-16 strings.
 */
#include "base/url_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tenant_profile.h"
#include "util/text.h"

namespace {

// Domains of the build's profile, so that the cases hold for any tenant.
const std::string kPrimary(tenant::kPrimaryPlatformDomain);
// Takes the second platform domain unless it is the primary, then the first; the list needs at
// least two entries.
const std::string kOtherPlatform(tenant::kPlatformDomains[1] == tenant::kPrimaryPlatformDomain
                                     ? tenant::kPlatformDomains[0]
                                     : tenant::kPlatformDomains[1]);
// The first meeting domain, used to show that meeting hosts never become platform hosts.
const std::string kZoom(tenant::kMeetingDomains[0]);
// The meeting domain that is not trusted for media (in the meeting list, not the media list).
std::string UntrustedMeetingDomain() {
    for (std::string_view meeting : tenant::kMeetingDomains) {
        bool trusted = false;
        for (std::string_view media : tenant::kTrustedMediaDomains) trusted |= media == meeting;
        if (!trusted) return std::string(meeting);
    }
    return {};
}

// Upper-cases ASCII letters only, which is enough for domain names; other bytes pass through
// unchanged.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The scheme is matched in any case and needs '//'. The host ends at the first '/', '\', '?', '#'
// or ':', so an '@' after that point is not user information. A port must be decimal digits from 1
// to 65535, leading zeros allowed. Empty hosts or ports, user information, escapes, IPv6 literals,
// stray dots, underscores, spaces and non-ASCII bytes give an empty result.
TEST(HostOf, AcceptsOnlyPlainHostsOfWebAddresses) {
    struct Case {
        std::string url;
        std::string host;
    };
    const Case cases[] = {
        {"https://Portal.Example.COM:8443/Path?q#f", "portal.example.com"},
        {"HTTP://LOCALHOST:8080", "localhost"},
        {"http://127.0.0.1", "127.0.0.1"},
        {"https://a-b.c/", "a-b.c"},
        {"https://host\\path", "host"},
        {"https://host?x=@%[", "host"},
        {"https://host#frag@", "host"},
        {"https://host:00080/", "host"},
        {"https://host:65535", "host"},
        // Refused: other schemes, user information, escapes, literals, dots, bad ports.
        {"ftp://host/", ""},
        {"https:/host/", ""},
        {"//host/", ""},
        {"https://", ""},
        {"https://user@host/", ""},
        {"https://host%2ecom/", ""},
        {"https://[::1]:443/", ""},
        {"https://host./", ""},
        {"https://.host/", ""},
        {"https://a..b/", ""},
        {"https://host:0/", ""},
        {"https://host:65536/", ""},
        {"https://host:8o/", ""},
        {"https://host:/", ""},
        {"https://host:-1/", ""},
        {"https://ho_st/", ""},
        {"https://ho st/", ""},
        {"https://h\xc3\xb6st/", ""},
        {"https://:443/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostOf(c.url), c.host) << c.url;
        EXPECT_EQ(HostOf(FromUtf8(c.url)), FromUtf8(c.host)) << c.url;
    }
}

// A host matches when it is the domain itself or ends in '.' plus the domain. A bare suffix
// ('badexample.com'), a shorter host, an empty host and an empty domain never match.
TEST(HostMatchesDomain, MatchesTheDomainAndItsSubDomainsOnly) {
    EXPECT_TRUE(HostMatchesDomain("example.com", "example.com"));
    EXPECT_TRUE(HostMatchesDomain("a.b.example.com", "example.com"));
    EXPECT_FALSE(HostMatchesDomain("badexample.com", "example.com"));
    EXPECT_FALSE(HostMatchesDomain("example.com.evil", "example.com"));
    EXPECT_FALSE(HostMatchesDomain("com", "example.com"));
    EXPECT_FALSE(HostMatchesDomain("", "example.com"));
    EXPECT_FALSE(HostMatchesDomain("anything", ""));
    EXPECT_TRUE(HostMatchesDomain(u"x.example.com", u"example.com"));
}

// Each listed meeting domain matches with any sub-domain in front, but a look-alike that only ends
// with its text does not.
TEST(IsMeetingServiceHost, CoversEveryMeetingDomainAndItsSubDomains) {
    for (std::string_view domain : tenant::kMeetingDomains) {
        EXPECT_TRUE(IsMeetingServiceHost(std::string(domain))) << domain;
        EXPECT_TRUE(IsMeetingServiceHost("us02web." + std::string(domain))) << domain;
        EXPECT_FALSE(IsMeetingServiceHost("not" + std::string(domain))) << domain;
    }
    EXPECT_FALSE(IsMeetingServiceHost(std::string()));
}

// One row: a URL, the portal setting and the three verdicts expected for them.
struct PortalCase {
    std::string url;
    std::string portal;
    bool platform;
    bool insecure;
    bool trustedMedia;
};

TEST(PlatformRules, DecideByPlatformDomainsLocalHostsAndThePortal) {
    const std::string tenantPortal = "https://school.example.org";
    const PortalCase cases[] = {
        // Platform domains, their sub-domains two levels down, and look-alikes.
        {"https://" + kPrimary + "/api", tenantPortal, true, false, true},
        {"https://a.b." + kOtherPlatform + "/", tenantPortal, true, false, true},
        {"https://evil" + kPrimary + "/", tenantPortal, false, false, false},
        {"https://" + kPrimary + ".evil.com/", tenantPortal, false, false, false},
        {"http://" + kPrimary + "/", tenantPortal, true, true, false},
        // The portal's host and its sub-domains, with a mixed-case scheme, host and port.
        {"HTTP://WWW.School.Example.org:8080/x", tenantPortal, true, true, false},
        {"https://cdn.school.example.org/", "school.example.org/", true, false, true},
        {"https://example.org/", tenantPortal, false, false, false},
        {"https://school.example.org/", "", false, false, false},
        {"https://school.example.org/", "not a portal", false, false, false},
        // Local hosts: platform hosts, never "insecure", always trusted for media.
        {"http://localhost:47210/api", "", true, false, true},
        {"http://localhost/", tenantPortal, true, false, true},
        {"http://127.0.0.1/", tenantPortal, true, false, true},
        {"https://localhost/", tenantPortal, true, false, true},
        {"http://127.0.0.2/", tenantPortal, false, false, false},
        // Meeting services are never platform hosts, even under the portal's own name.
        {"https://" + kZoom + "/j/1", "https://" + kZoom, false, false, true},
        {"http://" + kZoom + "/j/1", "https://" + kZoom, false, false, false},
        {"https://files." + UntrustedMeetingDomain() + "/", tenantPortal, false, false, false},
        // Unusable addresses: no rule applies.
        {"https://user@" + kPrimary + "/", tenantPortal, false, false, false},
        {"http://" + kPrimary + ":0/", tenantPortal, false, false, false},
        {"http://" + kPrimary + "./", tenantPortal, false, false, false},
        {"javascript:alert(1)", tenantPortal, false, false, false},
        {"https://other.example.net/", tenantPortal, false, false, false},
    };
    // Six checks share each row, so the trace puts the URL and portal on every failure.
    for (const PortalCase& c : cases) {
        SCOPED_TRACE(c.url + " | " + c.portal);
        EXPECT_EQ(IsPlatformHost(c.url, c.portal), c.platform);
        EXPECT_EQ(IsInsecurePlatformRequest(c.url, c.portal), c.insecure);
        EXPECT_EQ(IsTrustedMediaOrigin(c.url, c.portal), c.trustedMedia);
        const std::u16string url = FromUtf8(c.url), portal = FromUtf8(c.portal);
        EXPECT_EQ(IsPlatformHost(url, portal), c.platform);
        EXPECT_EQ(IsInsecurePlatformRequest(url, portal), c.insecure);
        EXPECT_EQ(IsTrustedMediaOrigin(url, portal), c.trustedMedia);
    }
}

TEST(TenantDocumentOrigin, OnlyForTenantDomainsWhileThePortalIsOnThePrimaryDomain) {
    const std::string primaryPortal = "https://" + kPrimary;
    struct Case {
        std::string url;
        std::string portal;
        std::string origin;
    };
    const Case cases[] = {
        {"https://School.Example.org:444/page?x#y", primaryPortal,
         "https://School.Example.org:444"},
        {"HTTPS://school.example.org", kPrimary, "HTTPS://school.example.org"},
        {"https://school.example.org\\x", "", "https://school.example.org"},
        {"http://localhost:9/x", primaryPortal, "http://localhost:9"},
        {"HTTP://localhost:9/x", primaryPortal, ""},  // plain http must be written in lower case
        {"http://school.example.org/", primaryPortal, ""},
        {"https://" + kPrimary + "/x", primaryPortal, ""},
        {"https://" + Upper(kPrimary) + "/x", primaryPortal, ""},
        {"https://www." + kPrimary + "/x", primaryPortal, "https://www." + kPrimary},
        {"https://" + kZoom + "/x", primaryPortal, ""},
        {"https://school.example.org/", "https://school.example.org", ""},
        {"https://school.example.org/", "https://sub." + kPrimary, ""},
        {"https://user@school.example.org/", primaryPortal, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TenantDocumentOrigin(c.url, c.portal), c.origin) << c.url << " | " << c.portal;
        EXPECT_EQ(TenantDocumentOrigin(FromUtf8(c.url), FromUtf8(c.portal)), FromUtf8(c.origin))
            << c.url;
    }
}

}  // namespace
