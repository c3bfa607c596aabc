// A feather's soft edge kept near the region it grows from. A colour feather alone knows no
// distance: from a kept region it spreads through every pixel of similar colour, however far.
// Here the edge grows from the region only through pixels within a bound of it (Euclidean, in
// pixels), so no weight above 0 lies farther than the bound from a pixel of the region.
#pragma once

#include "engine/mask/MaskBits.h"

#include <cstdint>

// The bound a photo's size calls for: its longer side / 300, rounded, at least 4 (20 pixels for
// 6000 x 4000).
int DefaultFeatherBound(std::int32_t width, std::int32_t height);

// Adds to `region` each pixel of `edge` within `bound` (0..DistanceMorph::max_distance) of
// the region as it was that joins it through such pixels of `edge`. Both have one size; needs
// one more bit a pixel, and 2 bytes a pixel of 256 rows, while it works.
void GrowIntoEdgeWithin(MaskBits& region, const MaskBits& edge, int bound);
