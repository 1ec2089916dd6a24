/*
 * Decides whether a URL belongs to the tenant. An empty list admits everything. Otherwise the
 * URL's host must match a platform domain or a listed tenant domain, with both domain lists
 * lower-cased before matching.
 */
#include "host/tenant_domains.h"

#include "base/url_rules.h"
#include "tenant_profile.h"
#include "util/text.h"

bool IsOnTenantDomains(std::u16string_view url, const std::vector<std::string>& tenantDomains) {
    if (tenantDomains.empty()) return true;
    const std::string host = ToUtf8(HostOf(url));
    // Once a list exists, a URL with no host never matches.
    if (host.empty()) return false;
    for (const std::string_view domain : tenant::kPlatformDomains) {
        if (HostMatchesDomain(host, ToLowerAscii(domain))) return true;
    }
    for (const std::string& domain : tenantDomains) {
        // Empty entries in the tenant list are skipped rather than matched.
        if (!domain.empty() && HostMatchesDomain(host, ToLowerAscii(domain))) return true;
    }
    return false;
}

std::vector<std::string> BuildTenantDomains() {
    std::vector<std::string> domains;
    for (const std::string_view domain : tenant::kTenantDomains)
        domains.push_back(ToLowerAscii(domain));
    return domains;
}
