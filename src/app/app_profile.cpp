/*
 * Builds the process's profile from the build's tenant constants, converted to UTF-16, with the
 * portal taken from DemoPortalAddress given the build's portal and PELNOR_DEMO_PORTAL (null when
 * unset). GetAppProfile keeps one profile built on first call.
 */
#include "app/app_profile.h"

#include <cstdlib>

#include "tenant_profile.h"
#include "util/demo_portal.h"
#include "util/text.h"

namespace {

std::string RunPortal() {
    return DemoPortalAddress(tenant::kPortalAddress, std::getenv("PELNOR_DEMO_PORTAL"));
}

}  // namespace

// MovedWithPortal takes the build's portal and this run's portal, so an address on the build's
// portal is rewritten to the run's.
std::string OnRunPortal(std::string_view buildAddress) {
    return MovedWithPortal(buildAddress, tenant::kPortalAddress, RunPortal());
}

AppProfile BuildAppProfile() {
    AppProfile profile;
    profile.productName = FromUtf8(tenant::kProductName);
    profile.schemeName = FromUtf8(tenant::kSchemeName);
    profile.version = FromUtf8(tenant::kVersion);
    profile.companyName = FromUtf8(tenant::kCompanyName);
    profile.portalAddress = FromUtf8(RunPortal());
    return profile;
}

AppProfile& GetAppProfile() {
    static AppProfile profile = BuildAppProfile();
    return profile;
}
