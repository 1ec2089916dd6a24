#include "app/app_profile.h"

#include "tenant_profile.h"
#include "util/text.h"

AppProfile BuildAppProfile() {
    AppProfile profile;
    profile.productName = FromUtf8(tenant::kProductName);
    profile.schemeName = FromUtf8(tenant::kSchemeName);
    profile.version = FromUtf8(tenant::kVersion);
    profile.companyName = FromUtf8(tenant::kCompanyName);
    profile.portalAddress = FromUtf8(tenant::kPortalAddress);
    return profile;
}

AppProfile& GetAppProfile() {
    static AppProfile profile = BuildAppProfile();
    return profile;
}
