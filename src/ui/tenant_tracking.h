#pragma once
// The init screen follows the user into a tenant's own site: a navigation to a tenant document
// origin becomes the portal address for the rest of the process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The new portal address for a navigation to uri, or nullopt when it stays as it is: the
// tenant-selection page never becomes the tenant; the bare primary platform domain, meeting
// services and plain http other than the local hosts are no tenant origins. When the tenant
// lists its own domains, an origin off those domains (and off the platform's) is not tracked.
std::optional<std::u16string> TrackedPortalAddress(std::u16string_view uri,
                                                   std::u16string_view currentPortal,
                                                   std::u16string_view primaryPlatformDomain,
                                                   const std::vector<std::string>& tenantDomains);
