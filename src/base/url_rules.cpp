/*
 * Implements every host rule once, as a template over the character type; each UTF-8 and UTF-16
 * overload instantiates the same template. HostOfT is the single parser. Every other check starts
 * from its lower-cased host, so a URL it rejects yields an empty host and fails the platform,
 * media and insecure tests. Domain tests compare whole labels. The meeting-service list is checked
 * before the platform lists, so a meeting host is never a platform host. The portal address is
 * parsed on each call, with https assumed when it has no scheme. Case folding touches only A-Z, so
 * results do not depend on the locale.
 */
#include "base/url_rules.h"

#include <array>
#include <cstddef>

#include "tenant_profile.h"

namespace {

template <class C>
using View = std::basic_string_view<C>;
template <class C>
using Text = std::basic_string<C>;

constexpr std::string_view kLocalHostName = "localhost";
constexpr std::string_view kLocalHostAddress = "127.0.0.1";

template <class C>
unsigned Unit(C c) {
    // Bytes go through unsigned char first, so a byte above 0x7F becomes 128 to 255 instead of a
    // sign-extended huge value, and it can never equal an ASCII constant.
    if constexpr (sizeof(C) == 1) {
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<unsigned>(c);
    }
}

// A-Z only, like the C locale; every other unit stays as it is.
template <class C>
unsigned LowerUnit(C c) {
    const unsigned u = Unit(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// Compares text of either width with an ASCII constant, ignoring the case of A-Z.
template <class C>
bool EqualsAsciiNoCase(View<C> text, std::string_view ascii) {
    // Checking the lengths first keeps the loop within both texts.
    if (text.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (LowerUnit(text[i]) != LowerUnit(ascii[i])) return false;
    }
    return true;
}

template <class C>
bool StartsWithAsciiNoCase(View<C> text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

template <class C>
bool StartsWithAsciiExact(View<C> text, std::string_view prefix) {
    // Compares exactly, for places where only the lower-case scheme is accepted.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Unit(text[i]) != Unit(prefix[i])) return false;
    }
    return true;
}

template <class C>
bool IsAuthorityEnd(C c) {
    const unsigned u = Unit(c);
    return u == '/' || u == '?' || u == '#' || u == '\\';
}

template <class C>
bool IsHostUnit(unsigned u) {
    // The character type is not used. The unit arrives already widened and lower-cased, so
    // upper-case letters never reach this test.
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

// Port text: non-empty, decimal digits only, value 1 to 65535 (leading zeros allowed).
template <class C>
bool IsValidPort(View<C> port) {
    if (port.empty()) return false;
    for (C c : port) {
        if (Unit(c) < '0' || Unit(c) > '9') return false;
    }
    // Leading zeros are skipped before the length check, so "00080" is 80. More than five
    // significant digits are refused before the sum is built, which keeps it small. "0" and
    // "65536" fail the range test.
    std::size_t first = 0;
    while (first < port.size() && Unit(port[first]) == '0') ++first;
    if (port.size() - first > 5) return false;
    unsigned long value = 0;
    for (std::size_t i = first; i < port.size(); ++i) value = value * 10 + (Unit(port[i]) - '0');
    return value >= 1 && value <= 65535;
}

template <class C>
Text<C> HostOfT(View<C> url) {
    std::size_t start = 0;
    // The scheme is matched in any case; any scheme other than http and https gives an empty host.
    if (StartsWithAsciiNoCase(url, "https://")) {
        start = 8;
    } else if (StartsWithAsciiNoCase(url, "http://")) {
        start = 7;
    } else {
        return {};
    }
    std::size_t end = start;
    while (end < url.size() && !IsAuthorityEnd(url[end])) ++end;
    const View<C> authority = url.substr(start, end - start);

    std::size_t colon = View<C>::npos;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        const unsigned u = Unit(authority[i]);
        // User information, percent escapes and bracketed literals are refused outright rather
        // than parsed.
        if (u == '@' || u == '%' || u == '[') return {};
        // Only the first colon splits the host from the port: "a.com:80:1" leaves the port "80:1",
        // which IsValidPort refuses.
        if (u == ':' && colon == View<C>::npos) colon = i;
    }
    // With no colon, substr with npos keeps the whole authority as the host.
    const View<C> host = authority.substr(0, colon);
    if (colon != View<C>::npos && !IsValidPort(authority.substr(colon + 1))) return {};

    // A dot at either end is refused here and a doubled dot in the loop below, so ".a.com",
    // "a.com." and "a..com" all give empty.
    if (host.empty() || Unit(host.front()) == '.' || Unit(host.back()) == '.') return {};
    Text<C> lowered;
    lowered.reserve(host.size());
    unsigned previous = 0;
    for (C c : host) {
        const unsigned u = LowerUnit(c);
        if (!IsHostUnit<C>(u)) return {};
        if (u == '.' && previous == '.') return {};
        lowered.push_back(static_cast<C>(u));
        previous = u;
    }
    return lowered;
}

template <class C>
bool HostMatchesDomainT(View<C> host, std::string_view domain) {
    // A match is by whole labels, and an empty domain never matches. For host "a.example.com" and
    // domain "example.com", dot is 1, which holds '.', so the host matches. For "badexample.com",
    // dot is 2, which holds 'd', so it does not.
    if (domain.empty() || host.size() < domain.size()) return false;
    if (host.size() == domain.size()) return EqualsAsciiNoCase(host, domain);
    const std::size_t dot = host.size() - domain.size() - 1;
    return Unit(host[dot]) == '.' && EqualsAsciiNoCase(host.substr(dot + 1), domain);
}

// The same test against a domain held in the caller's width (the portal's host).
template <class C>
bool HostMatchesHostT(View<C> host, View<C> domain) {
    // Same rule as above, but the domain's case is folded too. The lambda assumes equal lengths,
    // which both call sites guarantee.
    if (domain.empty() || host.size() < domain.size()) return false;
    auto equal = [](View<C> a, View<C> b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
        }
        return true;
    };
    if (host.size() == domain.size()) return equal(host, domain);
    const std::size_t dot = host.size() - domain.size() - 1;
    return Unit(host[dot]) == '.' && equal(host.substr(dot + 1), domain);
}

template <class C, std::size_t N>
bool MatchesAnyDomain(View<C> host, const std::array<std::string_view, N>& domains) {
    for (std::string_view domain : domains) {
        if (HostMatchesDomainT(host, domain)) return true;
    }
    return false;
}

template <class C>
bool IsLocalHostT(View<C> host) {
    return EqualsAsciiNoCase(host, kLocalHostName) || EqualsAsciiNoCase(host, kLocalHostAddress);
}

template <class C>
bool IsMeetingServiceHostT(View<C> host) {
    return !host.empty() && MatchesAnyDomain(host, tenant::kMeetingDomains);
}

template <class C>
bool ContainsSchemeSeparator(View<C> text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (Unit(text[i]) == ':' && Unit(text[i + 1]) == '/' && Unit(text[i + 2]) == '/') {
            return true;
        }
    }
    return false;
}

// The portal's host; a portal written without a scheme is read as https.
template <class C>
Text<C> PortalHostT(View<C> portalUrl) {
    Text<C> host = HostOfT(portalUrl);
    if (host.empty() && !ContainsSchemeSeparator(portalUrl)) {
        Text<C> withScheme;
        withScheme.reserve(portalUrl.size() + 8);
        for (char c : std::string_view("https://")) withScheme.push_back(static_cast<C>(c));
        withScheme.append(portalUrl);
        host = HostOfT(View<C>(withScheme));
    }
    return host;
}

template <class C>
bool IsPlatformHostByName(View<C> host, View<C> portalUrl) {
    // The meeting-service test comes first, so a meeting host stays excluded even when it sits
    // under a platform domain or the portal's host.
    if (host.empty() || IsMeetingServiceHostT(host)) return false;
    if (MatchesAnyDomain(host, tenant::kPlatformDomains) || IsLocalHostT(host)) return true;
    // If the portal cannot be parsed, it adds nothing, and only the build's domains and the local
    // hosts count.
    const Text<C> portalHost = PortalHostT(portalUrl);
    return !portalHost.empty() && HostMatchesHostT(host, View<C>(portalHost));
}

template <class C>
bool IsPlatformHostT(View<C> url, View<C> portalUrl) {
    const Text<C> host = HostOfT(url);
    return IsPlatformHostByName(View<C>(host), portalUrl);
}

template <class C>
Text<C> TenantDocumentOriginT(View<C> url, View<C> portalUrl) {
    const Text<C> host = HostOfT(url);
    const View<C> hostView(host);
    // Only an exact match with the primary platform domain is excluded here; sub-domains of it
    // continue to the checks below.
    if (host.empty() || EqualsAsciiNoCase(hostView, tenant::kPrimaryPlatformDomain) ||
        IsMeetingServiceHostT(hostView)) {
        return {};
    }
    const Text<C> portalHost = PortalHostT(portalUrl);
    // A portal host that cannot be parsed (empty) does not block the origin; any parsed portal
    // host other than the primary domain does.
    if (!portalHost.empty() &&
        !EqualsAsciiNoCase(View<C>(portalHost), tenant::kPrimaryPlatformDomain)) {
        return {};
    }
    std::size_t schemeLength = 0;
    // https is accepted in any case; http only in lower case and only for a local host. Every
    // other form yields empty.
    if (StartsWithAsciiNoCase(url, "https://")) {
        schemeLength = 8;
    } else if (StartsWithAsciiExact(url, "http://") && IsLocalHostT(hostView)) {
        schemeLength = 7;
    } else {
        return {};
    }
    std::size_t end = schemeLength;
    while (end < url.size() && !IsAuthorityEnd(url[end])) ++end;
    return Text<C>(url.substr(0, end));
}

template <class C>
bool IsInsecurePlatformRequestT(View<C> url, View<C> portalUrl) {
    const Text<C> host = HostOfT(url);
    const View<C> hostView(host);
    // Local hosts may use plain http without being reported, and a URL whose host cannot be parsed
    // is never reported.
    if (host.empty() || IsLocalHostT(hostView)) return false;
    // The https form of the same host decides whether it is a platform host.
    return StartsWithAsciiNoCase(url, "http://") && IsPlatformHostByName(hostView, portalUrl);
}

template <class C>
bool IsTrustedMediaOriginT(View<C> url, View<C> portalUrl) {
    const Text<C> host = HostOfT(url);
    const View<C> hostView(host);
    if (host.empty()) return false;
    // A local host is trusted under either scheme HostOfT accepts.
    if (IsLocalHostT(hostView)) return true;
    if (!StartsWithAsciiNoCase(url, "https://")) return false;
    return IsPlatformHostByName(hostView, portalUrl) ||
           MatchesAnyDomain(hostView, tenant::kTrustedMediaDomains);
}

}  // namespace

// Each public overload instantiates the matching template for its character width, so both widths
// run the same code.
std::u16string HostOf(std::u16string_view url) {
    return HostOfT(url);
}
std::string HostOf(std::string_view url) {
    return HostOfT(url);
}

// Unlike the internal test against the build's ASCII lists, this public match folds the case of
// the domain argument too.
bool HostMatchesDomain(std::u16string_view host, std::u16string_view domain) {
    return HostMatchesHostT(host, domain);
}
bool HostMatchesDomain(std::string_view host, std::string_view domain) {
    return HostMatchesHostT(host, domain);
}

bool IsMeetingServiceHost(std::u16string_view host) {
    return IsMeetingServiceHostT(host);
}
bool IsMeetingServiceHost(std::string_view host) {
    return IsMeetingServiceHostT(host);
}

bool IsLocalHost(std::u16string_view host) {
    return IsLocalHostT(host);
}
bool IsLocalHost(std::string_view host) {
    return IsLocalHostT(host);
}

bool IsPlatformHost(std::u16string_view url, std::u16string_view portalUrl) {
    return IsPlatformHostT(url, portalUrl);
}
bool IsPlatformHost(std::string_view url, std::string_view portalUrl) {
    return IsPlatformHostT(url, portalUrl);
}

std::u16string TenantDocumentOrigin(std::u16string_view url, std::u16string_view portalUrl) {
    return TenantDocumentOriginT(url, portalUrl);
}
std::string TenantDocumentOrigin(std::string_view url, std::string_view portalUrl) {
    return TenantDocumentOriginT(url, portalUrl);
}

bool IsInsecurePlatformRequest(std::u16string_view url, std::u16string_view portalUrl) {
    return IsInsecurePlatformRequestT(url, portalUrl);
}
bool IsInsecurePlatformRequest(std::string_view url, std::string_view portalUrl) {
    return IsInsecurePlatformRequestT(url, portalUrl);
}

bool IsTrustedMediaOrigin(std::u16string_view url, std::u16string_view portalUrl) {
    return IsTrustedMediaOriginT(url, portalUrl);
}
bool IsTrustedMediaOrigin(std::string_view url, std::string_view portalUrl) {
    return IsTrustedMediaOriginT(url, portalUrl);
}
