#pragma once
// The tenant's own domains, when its profile lists them: only documents on those domains (or on
// the platform's own domains) are the tenant's site. Without such a list any https origin the
// init screen opens while the portal is on the primary platform domain counts as a tenant site,
// becomes the portal and receives the desktop identity, so a tenant should list its domains.

#include <string>
#include <string_view>
#include <vector>

// True when the list is empty, or when the URL's host is one of the domains or a sub-domain of
// one, or lies on one of the build's platform domains.
bool IsOnTenantDomains(std::u16string_view url, const std::vector<std::string>& tenantDomains);

// The build's list (tenant profile member "tenant_domains"), lower-cased.
std::vector<std::string> BuildTenantDomains();
