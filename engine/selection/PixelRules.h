// The rules for one pixel that the scans apply to many, written plainly and without branches
// so that their loops vectorise: the hue range, the colour box's soft weight, and a pixel
// blended by its weight.
#pragma once

#include "engine/selection/BoxScan.h"
#include "engine/selection/Feather.h"
#include "engine/selection/HueRange.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__GNUC__)
#define SELKORA_INLINE __attribute__((always_inline)) inline
#else
#define SELKORA_INLINE inline
#endif

// A channel mix of grey level and channel by weight w, divided by 255 and rounded: x / 255 is
// (x + 1 + (x >> 8)) >> 8 for every x below 65536.
SELKORA_INLINE TColor32 Mix(int level, int channel, int weight)
{
    const int x = level * (255 - weight) + channel * weight + 127;
    return static_cast<TColor32>((x + 1 + (x >> 8)) >> 8);
}

// Blend(c, weight) of an opaque pixel.
SELKORA_INLINE TColor32 Blended(TColor32 c, int weight)
{
    const int r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
    const int level = ((r + g + b) * 21846) >> 16;
    return 0xFF000000u | Mix(level, r, weight) << 16 | Mix(level, g, weight) << 8 | Mix(level, b, weight);
}

struct SoftBox {
    int red, green, blue;  // central colour, brought to within -1000..1255
    Thresholds thresholds;
    int feather;
};

// A central value far outside 0..255 is brought nearer: every channel stays more than 255
// levels beyond its threshold, so beyond any feather.
inline SoftBox SoftBoxOf(const CentralColour& centre, const Thresholds& thresholds, int feather)
{
    const auto near = [](std::int32_t value) { return std::clamp<std::int32_t>(value, -1000, 1255); };
    return {near(centre.red), near(centre.green), near(centre.blue), thresholds, feather};
}

// The box with a soft edge: the weight is 255 (1 - e / (D + 1)) rounded, that is
// floor((510 (D + 1 - e) + D + 1) / (2 (D + 1))); the float division is exact enough for the
// floor, since the quotient, when not whole, lies at least 1/512 from a whole number.
SELKORA_INLINE int SoftBoxWeight(TColor32 c, const SoftBox& box)
{
    const int steps = box.feather + 1;
    const int r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
    const int e =
        std::max(std::max(std::abs(r - box.red) - box.thresholds.red, std::abs(g - box.green) - box.thresholds.green),
                 std::max(std::abs(b - box.blue) - box.thresholds.blue, 0));
    // Worked out for every pixel and then dropped beyond the feather: no branch in the loop.
    const int soft =
        static_cast<int>(static_cast<float>(510 * (steps - e) + steps) / (2.0f * static_cast<float>(steps)));
    return soft & -static_cast<int>(e <= box.feather);
}

// InHueRange, in the same whole numbers.
SELKORA_INLINE bool InHueRangeRule(TColor32 c, const HueRange& range)
{
    const int r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
    const int max = std::max(r, std::max(g, b));
    const int delta = max - std::min(r, std::min(g, b));
    const int from_red = 60 * (g - b) + (g < b ? 360 * delta : 0);
    const int from_green = 60 * (2 * delta + b - r);
    const int from_blue = 60 * (4 * delta + r - g);
    const int numerator = max == r ? from_red : max == g ? from_green : from_blue;
    const int apart = std::abs(numerator - range.hue * delta);
    const int distance = std::min(apart, 360 * delta - apart);
    return (delta > 0) & (distance <= range.width * delta) & (100 * delta >= range.min_saturation * max);
}
