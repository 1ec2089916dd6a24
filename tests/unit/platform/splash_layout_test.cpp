/*
 * Checks splash window sizing. SplashLimits takes the smaller of 70 % of the screen and the given
 * maximum in each dimension, treats a zero maximum as 700 x 450 and ignores a screen share that
 * truncates to 0. SplashTargetSize shrinks an image proportionally within those limits, never
 * enlarging it and never going below one pixel, and PremultiplyPixels scales colour by alpha.
 */
#include "platform/splash_layout.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(SplashLayout, LimitsFollowTheScreen) {
    struct Case {
        int screenW, screenH, maxW, maxH, limitW, limitH;
    };
    const Case cases[] = {
        {1024, 768, 700, 450, 700, 450},  // 70 % (716 x 537) exceeds the defaults
        {800, 600, 700, 450, 560, 420},  {1920, 1080, 0, 0, 700, 450},  // 0 means the defaults
        {0, 0, 700, 450, 700, 450},                                     // unknown screen
        {1, 1, 700, 450, 700, 450},  // 70 % truncates to 0 and is ignored
    };
    for (const auto& c : cases) {
        const SplashSize limits = SplashLimits(c.screenW, c.screenH, c.maxW, c.maxH);
        EXPECT_EQ(limits.width, c.limitW) << c.screenW << "x" << c.screenH;
        EXPECT_EQ(limits.height, c.limitH) << c.screenW << "x" << c.screenH;
    }
}

TEST(SplashLayout, ShrinksToFitButNeverEnlarges) {
    struct Case {
        int screenW, screenH, imageW, imageH, width, height;
    };
    // On an 800 x 600 screen the limits are 560 x 420; the 1400 x 900 image scales by the smaller
    // ratio, 560/1400 = 0.4, to 560 x 360. A 489 x 360 screen gives limits of exactly 342 x 252.
    const Case cases[] = {
        {1920, 1080, 342, 252, 342, 252},
        {489, 360, 342, 252, 342, 252},  // smallest screen that keeps the build's image whole
        {488, 359, 342, 252, 341, 251},
        {800, 600, 1400, 900, 560, 360},
        {1920, 1080, 2000, 100, 700, 35},
        {1920, 1080, 10000, 1, 700, 1},  // never below one pixel
    };
    for (const auto& c : cases) {
        const SplashSize size = SplashTargetSize(c.screenW, c.screenH, c.imageW, c.imageH);
        EXPECT_EQ(size.width, c.width) << c.imageW << "x" << c.imageH << " on " << c.screenW;
        EXPECT_EQ(size.height, c.height) << c.imageW << "x" << c.imageH << " on " << c.screenW;
    }
}

// Pixels are four bytes with alpha last: 255 at alpha 128 becomes 128, alpha 0 zeroes the colour,
// alpha 255 leaves it as is, and alpha itself is kept.
TEST(SplashLayout, PremultipliesColourByAlpha) {
    std::array<std::uint8_t, 12> pixels = {255, 255, 255, 128, 10, 20, 30, 0, 200, 100, 50, 255};
    PremultiplyPixels(pixels.data(), 3, 1, 12);
    const std::array<std::uint8_t, 12> expected = {128, 128, 128, 128, 0,  0,
                                                   0,   0,   200, 100, 50, 255};
    EXPECT_EQ(pixels, expected);
}

}  // namespace
