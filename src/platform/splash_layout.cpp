/*
 * Computes the splash's size limits and target size, and premultiplies RGBA pixels in place.
 * SplashTargetSize applies SplashLimits and shrinks the image only when it exceeds them, keeping
 * its aspect ratio.
 */
#include "platform/splash_layout.h"

#include <algorithm>
#include <cmath>

SplashSize SplashLimits(int screenWidth, int screenHeight, int maxWidth, int maxHeight) {
    constexpr float kScreenFraction = 0.7f;
    SplashSize limits{maxWidth > 0 ? maxWidth : 700, maxHeight > 0 ? maxHeight : 450};
    if (screenWidth > 0) {
        // 70% of a 1920-wide screen is 1344, which is above 700, so 700 stays; on an 800-wide
        // screen, 560 replaces it. A result of 0 is ignored.
        const int w7 = static_cast<int>(static_cast<float>(screenWidth) * kScreenFraction);
        if (w7 != 0 && w7 < limits.width) limits.width = w7;
    }
    if (screenHeight > 0) {
        const int h7 = static_cast<int>(static_cast<float>(screenHeight) * kScreenFraction);
        if (h7 != 0 && h7 < limits.height) limits.height = h7;
    }
    return limits;
}

SplashSize SplashTargetSize(int screenWidth, int screenHeight, int imageWidth, int imageHeight,
                            int maxWidth, int maxHeight) {
    const SplashSize limits = SplashLimits(screenWidth, screenHeight, maxWidth, maxHeight);
    if (imageWidth <= 0 || imageHeight <= 0) return {};
    if (imageWidth <= limits.width && imageHeight <= limits.height)
        return {imageWidth, imageHeight};
    // The smaller ratio decides; for example, 1400x600 against limits of 700x450 gives min(0.5,
    // 0.75) = 0.5 and a 700x300 result.
    const float scale =
        std::min(static_cast<float>(limits.width) / static_cast<float>(imageWidth),
                 static_cast<float>(limits.height) / static_cast<float>(imageHeight));
    // At least one pixel per side, so a very thin image never rounds down to 0.
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(imageWidth) * scale))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(imageHeight) * scale)))};
}

void PremultiplyPixels(std::uint8_t* pixels, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = pixels + static_cast<long>(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            // Alpha in p[3] is left unchanged; only the three colour bytes are scaled.
            p[0] = PremultiplyChannel(p[0], p[3]);
            p[1] = PremultiplyChannel(p[1], p[3]);
            p[2] = PremultiplyChannel(p[2], p[3]);
        }
    }
}
