/*
 * Checks the shared application profile: its build constants, a portal address with no trailing
 * slash, empty content fields, and that every call returns the same object.
 */
#include "app/app_profile.h"

#include <gtest/gtest.h>

namespace {

TEST(AppProfile, StartsWithTheBuildConstantsAndNoContent) {
    const AppProfile& profile = GetAppProfile();
    EXPECT_EQ(profile.schemeName, u"pelnor");
    EXPECT_EQ(profile.version, u"4.17.0");
    EXPECT_EQ(profile.companyName, u"Nortwise (TOR-LINE)");
    EXPECT_EQ(profile.productName.size(), 18u);
    EXPECT_FALSE(profile.portalAddress.empty());
    EXPECT_NE(profile.portalAddress.back(), u'/');
    EXPECT_TRUE(profile.contentAddress.empty());
    EXPECT_TRUE(profile.contentType.empty());
    EXPECT_EQ(&GetAppProfile(), &profile);
}

}  // namespace
