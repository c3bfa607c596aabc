/*
 * Turns a distance outside a range into a weight, and mixes a colour with its grey by that weight.
 */
#include "engine/selection/Feather.h"

#include <cmath>

int WeightOf(double excess, int feather)
{
    if (excess <= 0) return 255;
    if (!(excess <= feather)) return 0;  // also for an infinite excess
    // With a feather of 4, an excess of 2 gives 255 * 3 / 5 = 153.
    return static_cast<int>(std::lround(255.0 * (feather + 1 - excess) / (feather + 1)));
}

TColor32 Blend(TColor32 c, int weight)
{
    if (weight >= 255) return c;
    const TColor32 grey = GreyValue(c);
    if (weight <= 0) return grey;
    const int level = BlueOf32(grey);
    const auto mix = [&](int channel) {
        return static_cast<TColor32>((level * (255 - weight) + channel * weight + 127) / 255);
    };
    return 0xFF000000u | mix(RedOf32(c)) << 16 | mix(GreenOf32(c)) << 8 | mix(BlueOf32(c));
}
