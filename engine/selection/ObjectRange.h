// The range that keeps an object, chosen from the pixels round a point of it. Light and shade
// change an object's lightness far more than its hue, so the range is one of hue with a floor
// on saturation, which the greys round most objects stay below: its width follows how far the
// hues round the point spread, its floor how saturated they are. An object without a hue of
// its own (a grey one) gets the box of colours that covers its area's spread instead.
#pragma once

#include "engine/pixels/Color32.h"
#include "engine/selection/RangeSelection.h"

#include <cstdint>
#include <vector>

// The limits that the choice stays within: the width and floor of a hue range.
struct ObjectRangeLimits {
    int least_width = 10, most_width = 24;  // degrees
    int least_floor = 12, most_floor = 50;  // per cent of saturation
    double coloured_saturation = 10;        // below this a pixel counts as grey
};

// The square of side 2R + 1 round a point that the choice looks at, for a photo of that size:
// about a hundredth of its shorter side, 2 to 16 pixels.
std::int32_t ObjectAreaRadius(std::int32_t width, std::int32_t height);

// A hue range round the median hue of the area's coloured pixels, its width twice their
// 90th-percentile distance from it plus 8 degrees, its floor 40 % of their median saturation,
// each within the limits; a ColourBox as SampledBox makes it when fewer than half of the
// pixels are coloured. `pixels` must not be empty.
ColourRangeKind ObjectRangeOf(const std::vector<TColor32>& pixels, const ObjectRangeLimits& limits = {});
