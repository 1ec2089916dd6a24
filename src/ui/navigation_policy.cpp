/*
 * Decides from host names and address prefixes whether the player window may follow a navigation.
 * ShouldCancelPlayerNavigation strips the query and fragment from each address and takes
 * lower-cased hosts through PolicyHostOf. It then lets the navigation through at the first
 * allowance that matches, in order: the same address, a pair that both pass the same link test,
 * related hosts, a path below the content address, an allowed media host, or, for direct URL
 * content, a shared CDN family.
 */
#include "ui/navigation_policy.h"

#include <vector>

#include "links/content_address.h"
#include "tenant_profile.h"
#include "util/text.h"

namespace {

bool EndsWithDotted(std::u16string_view host, std::u16string_view domain) {
    // A dot must come before the suffix: "a.example.com" matches "example.com", but
    // "badexample.com" does not. Equal hosts do not match here.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == u'.';
}

// Built once, on first use; thread-safe static initialisation.
const std::vector<std::u16string>& AllowedMediaHosts() {
    static const std::vector<std::u16string> hosts = [] {
        std::vector<std::u16string> list;
        for (std::string_view host : tenant::kAllowedMediaHosts) list.push_back(FromUtf8(host));
        return list;
    }();
    return hosts;
}

template <std::size_t N>
bool InFamily(std::u16string_view host, const std::array<std::string_view, N>& family) {
    // The family domain may appear anywhere in the host, not only at its end.
    for (std::string_view domain : family)
        if (host.find(FromUtf8(domain)) != std::u16string_view::npos) return true;
    return false;
}

// Both hosts contain a domain of the same CDN family (family A is tried first).
bool SameCdnFamily(std::u16string_view contentHost, std::u16string_view targetHost) {
    if (InFamily(contentHost, tenant::kCdnFamilyA) && InFamily(targetHost, tenant::kCdnFamilyA))
        return true;
    return InFamily(contentHost, tenant::kCdnFamilyB) && InFamily(targetHost, tenant::kCdnFamilyB);
}

}  // namespace

std::u16string StripQueryAndFragment(std::u16string_view url) {
    // With neither sign present, find_first_of returns npos and substr(0, npos) keeps the whole
    // address.
    return std::u16string(url.substr(0, url.find_first_of(u"?#")));
}

std::u16string PolicyHostOf(std::u16string_view url) {
    // A blob: address is judged by the origin inside it.
    if (url.starts_with(u"blob:")) url.remove_prefix(5);
    const std::size_t scheme = url.find(u"://");
    if (scheme == std::u16string_view::npos) return {};
    std::u16string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find(u'/'));
    rest = rest.substr(0, rest.find(u':'));
    return ToLowerCopy(rest);
}

std::u16string BaseDomainOf(std::u16string_view host) {
    // Keeps the last two labels, so "a.b.example.com" gives "example.com". A host with one dot, or
    // whose last dot comes first, is returned whole.
    const std::size_t last = host.rfind(u'.');
    if (last == std::u16string_view::npos || last == 0) return std::u16string(host);
    const std::size_t secondLast = host.rfind(u'.', last - 1);
    if (secondLast == std::u16string_view::npos) return std::u16string(host);
    return std::u16string(host.substr(secondLast + 1));
}

bool HostsRelated(std::u16string_view a, std::u16string_view b) {
    // An empty host, such as one from an address without "://", is never related to anything, even
    // to another empty host.
    if (a.empty() || b.empty()) return false;
    return a == b || EndsWithDotted(a, b) || EndsWithDotted(b, a) ||
           BaseDomainOf(a) == BaseDomainOf(b);
}

bool IsAllowedMediaHost(std::u16string_view host) {
    for (const auto& entry : AllowedMediaHosts())
        if (host == entry || EndsWithDotted(host, entry)) return true;
    return false;
}

bool ShouldCancelPlayerNavigation(std::u16string_view uri, const PlayerContent& content) {
    if (uri == u"about:blank") return false;
    const std::u16string c = StripQueryAndFragment(content.contentAddress);
    const std::u16string t = StripQueryAndFragment(uri);
    // The content address is always allowed, whatever its query or fragment.
    if (c == t) return false;
    const std::u16string contentHost = PolicyHostOf(content.contentAddress);
    const std::u16string targetHost = PolicyHostOf(uri);
    const std::u16string portalHost = PolicyHostOf(content.portalAddress);
    if (IsZoomLink(c) && IsZoomLink(t)) return false;
    if (IsYouTubeLink(c) && IsYouTubeLink(t)) return false;
    if (HostsRelated(portalHost, targetHost) || HostsRelated(contentHost, targetHost)) return false;
    // A path below the content address is allowed: after ".../course", ".../course/page2" passes,
    // while the "/" keeps ".../course2" out.
    if (t.starts_with(c + u"/")) return false;
    if (IsAllowedMediaHost(targetHost)) return false;
    // The CDN-family allowance applies only to content of type "url_direct".
    if (content.contentType == u"url_direct" && SameCdnFamily(contentHost, targetHost))
        return false;
    return true;
}
