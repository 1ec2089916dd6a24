#include "ui/tenant_tracking.h"

#include "base/url_rules.h"
#include "host/tenant_domains.h"
#include "util/text.h"

std::optional<std::u16string> TrackedPortalAddress(std::u16string_view uri,
                                                   std::u16string_view currentPortal,
                                                   std::u16string_view primaryPlatformDomain,
                                                   const std::vector<std::string>& tenantDomains) {
    if (ToLowerCopy(uri).find(u"select-tenants") != std::u16string::npos) return std::nullopt;
    if (!IsOnTenantDomains(uri, tenantDomains)) return std::nullopt;
    // The portal argument is the primary platform domain itself, so any tenant of the platform
    // counts, whichever tenant the portal address names now.
    std::u16string origin = TenantDocumentOrigin(uri, primaryPlatformDomain);
    if (origin.empty() || origin == currentPortal) return std::nullopt;
    return origin;
}
