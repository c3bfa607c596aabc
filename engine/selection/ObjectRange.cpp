/*
 * Chooses a colour range for an object from the pixels sampled round it. Pixels with enough
 * saturation are set apart; if too few remain, a box made from the whole sample is returned
 * instead. Otherwise hues are measured as signed offsets from one reference hue, so that medians
 * and percentiles work although hue is circular.
 */
#include "engine/selection/ObjectRange.h"

#include "engine/selection/AreaSample.h"
#include "engine/selection/HueRange.h"

#include <algorithm>
#include <cmath>

namespace {

// The value at a share (0..1) of the sorted values, rounding the rank down.
double At(std::vector<double>& values, double share)
{
    // With 10 values and a share of 0.9 the rank is 8, from 8.1. The values must not be empty, or
    // size() - 1 wraps round, and they are left reordered.
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

// Degrees from `from` to `to`, signed, in (-180, 180].
double SignedHueDistance(double from, double to)
{
    // From 350 to 10 the remainder is -340, which becomes 20.
    double d = std::fmod(to - from, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

}  // namespace

std::int32_t ObjectAreaRadius(std::int32_t width, std::int32_t height)
{
    return std::clamp(std::min(width, height) / 100, 2, 16);
}

ColourRangeKind ObjectRangeOf(const std::vector<TColor32>& pixels, const ObjectRangeLimits& limits)
{
    std::vector<TColor32> coloured;
    for (const TColor32 c : pixels)
        if (HueOf(c) && SaturationOf(c) >= limits.coloured_saturation) coloured.push_back(c);
    if (2 * coloured.size() < pixels.size()) return SampledBox(pixels);

    // The median colour gives a hue to measure from, away from where the hues wrap round.
    const CentralColour median = MedianColour(coloured);
    const TColor32 median_pixel = 0xFF000000u | static_cast<TColor32>(median.red) << 16 |
                                  static_cast<TColor32>(median.green) << 8 | static_cast<TColor32>(median.blue);
    // Saturated pixels of opposing hues can have a grey median, which has no hue; the first
    // coloured pixel then serves.
    const double reference = HueOf(median_pixel).value_or(*HueOf(coloured.front()));
    std::vector<double> offsets, saturations;
    for (const TColor32 c : coloured) {
        offsets.push_back(SignedHueDistance(reference, *HueOf(c)));
        saturations.push_back(SaturationOf(c));
    }
    const double shift = At(offsets, 0.5);
    std::vector<double> spread;
    for (const double offset : offsets) spread.push_back(std::abs(offset - shift));

    HueRange range;
    // Adding 360 keeps the sum positive, as the shift is above -180; 359.7 rounds to 360 and ends
    // as 0.
    range.hue = static_cast<int>(std::lround(std::fmod(reference + shift + 360.0, 360.0))) % 360;
    range.width =
        std::clamp(static_cast<int>(std::lround(2 * At(spread, 0.9))) + 8, limits.least_width, limits.most_width);
    range.min_saturation =
        std::clamp(static_cast<int>(std::lround(0.4 * At(saturations, 0.5))), limits.least_floor, limits.most_floor);
    return range;
}
