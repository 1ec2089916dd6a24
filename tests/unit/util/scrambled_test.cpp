#include "util/scrambled.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tenant_profile.h"

namespace {

TEST(Scrambled, RevealsProfileSecretsThatAreNotStoredPlain) {
    const SecretText key = Unscramble(tenant::kLinkKey);
    EXPECT_EQ(key.size(), 32u);
    // The stored bytes differ from the revealed text.
    EXPECT_NE(std::memcmp(tenant::kLinkKey.bytes, key.str().data(), key.size()), 0);
    EXPECT_EQ(UnscrambleToString(tenant::kMemberData), "data");
    EXPECT_EQ(UnscrambleToString(tenant::kBrowserArgumentPrefix), "");
}

TEST(Scrambled, SecretTextWipesOnDemandAndOnMove) {
    SecretText secret = Unscramble(tenant::kLinkKey);
    SecretText moved = std::move(secret);
    EXPECT_EQ(secret.size(), 0u);
    EXPECT_EQ(moved.size(), 32u);
    moved.Wipe();
    EXPECT_EQ(moved.size(), 0u);
}

}  // namespace
