/*
 * Converts the tenant profile's UTF-8 constants into a UTF-16 BuildProfile. TheBuildProfile builds
 * it once, through a function-local static initialized on the first call.
 */
#include "base/build_profile.h"

#include "tenant_profile.h"
#include "util/text.h"

BuildProfile MakeBuildProfile() {
    BuildProfile profile;
    profile.productName = FromUtf8(tenant::kProductName);
    profile.schemeName = FromUtf8(tenant::kSchemeName);
    profile.version = FromUtf8(tenant::kVersion);
    profile.companyName = FromUtf8(tenant::kCompanyName);
    return profile;
}

const BuildProfile& TheBuildProfile() {
    static const BuildProfile profile = MakeBuildProfile();
    return profile;
}
