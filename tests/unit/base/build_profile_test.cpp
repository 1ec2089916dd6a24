/*
 * Pins the compiled-in build constants and the session a run begins with; TheBuildProfile must
 * hand out the same object on every call.
 */
#include "base/build_profile.h"

#include <gtest/gtest.h>

#include "base/session_state.h"

namespace {

TEST(BuildProfile, HoldsTheBuildConstants) {
    const BuildProfile& profile = TheBuildProfile();
    EXPECT_EQ(profile.schemeName, u"pelnor");
    EXPECT_EQ(profile.version, u"4.17.0");
    EXPECT_EQ(profile.companyName, u"Nortwise (TOR-LINE)");
    EXPECT_EQ(profile.productName.size(), 18u);
    EXPECT_EQ(&TheBuildProfile(), &profile);
}

// A fresh session points at a portal address without a trailing slash and has no content address
// or type yet.
TEST(SessionState, StartsAtTheBuildPortalWithNoContent) {
    const SessionState session = StartingSession();
    EXPECT_FALSE(session.portalAddress.empty());
    EXPECT_NE(session.portalAddress.back(), u'/');
    EXPECT_TRUE(session.contentAddress.empty());
    EXPECT_TRUE(session.contentType.empty());
}

}  // namespace
