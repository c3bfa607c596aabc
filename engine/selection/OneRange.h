// One range as Go's scan takes it: the window's box of colours round a central colour, or a hue
// range; with a hard edge, as Go has, or a soft one (Feather.h). RangeSelection holds many.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "engine/selection/BoxScan.h"
#include "engine/selection/HueRange.h"

#include <cstddef>
#include <optional>

struct OneRange {
    CentralColour centre;
    Thresholds thresholds{40, 40, 40};
    std::optional<HueRange> hue;  // set: the hue range replaces the box
    int feather = 0;              // colour levels, 0..255; 0 is the hard rule of Go
};

// The distance of each channel from the central colour beyond its threshold, at the largest:
// 0 in range.
double BoxExcess(TColor32 c, const CentralColour& centre, const Thresholds& thresholds);
// BoxExcess or HueExcess, whichever the selection uses.
double Excess(TColor32 c, const OneRange& selection);

// Mask and picture for `count` pixels: each pixel's weight (WeightOf its Excess) as the mask's
// grey level, and the source blended by it as the picture. With the box and no feather these
// are exactly the pixels of ScanPixels.
void ScanOneRange(const TColor32* source, std::size_t count, const OneRange& selection, TColor32* mask,
                  TColor32* picture);
