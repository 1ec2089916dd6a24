#pragma once
// Size and pixel rules of the start-up splash: fit within 70 % of the screen and the given
// maximum, never enlarged, with premultiplied alpha for a per-pixel transparent window.

#include <cstdint>

struct SplashSize {
    int width = 0;
    int height = 0;
};

// maxWidth/maxHeight of 0 mean 700/450. A screen side of 0 leaves its maximum alone.
SplashSize SplashTargetSize(int screenWidth, int screenHeight, int imageWidth, int imageHeight,
                            int maxWidth = 700, int maxHeight = 450);

// The limits before the image is considered (exposed for tests of the screen rule).
SplashSize SplashLimits(int screenWidth, int screenHeight, int maxWidth = 700, int maxHeight = 450);

// Premultiplies one colour channel by alpha (integer division by 255).
constexpr std::uint8_t PremultiplyChannel(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(channel * alpha / 255);
}

// Premultiplies a buffer of 8-bit RGBA (or BGRA) pixels in place; alpha is the fourth byte.
void PremultiplyPixels(std::uint8_t* pixels, int width, int height, int stride);
