// Ranges taken from an area of a photo rather than from one pixel: the median colour of the
// area, and thresholds that cover how its colours spread.
//
// The thresholds leave out the 2 % of the area that lies farthest out on each side: a stray
// highlight, a speck of dust or a few pixels of the next object in the rectangle would
// otherwise set them, while the 96 % between hold the area's own variation. A box is
// symmetric, so each channel's threshold is the larger of its distances from the median to the
// 2nd and to the 98th percentile; a perceptual range's limit is the 98th percentile of the
// differences from the centre.
#pragma once

#include "engine/pixels/Color32.h"
#include "engine/selection/PerceptualRange.h"
#include "engine/selection/RangeSelection.h"

#include <cstdint>
#include <vector>

// A rectangle of pixels, both corners included.
struct PixelArea {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::int32_t Width() const { return right - left + 1; }
    std::int32_t Height() const { return bottom - top + 1; }
};

// The pixels of an area, gathered from rows as they stream by. Holds four bytes for each pixel
// of the area and nothing else.
class AreaPixels {
public:
    explicit AreaPixels(const PixelArea& area);

    // Rows [first_row, first_row + rows) of an image `width` pixels wide.
    void AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels);

    const PixelArea& Area() const { return area_; }
    const std::vector<TColor32>& Pixels() const { return pixels_; }
    bool Complete() const;

private:
    PixelArea area_;
    std::vector<TColor32> pixels_;
};

// Each channel's median (the lower of the two middle values for an even count); none of the
// pixels may be missing: `pixels` must not be empty.
CentralColour MedianColour(const std::vector<TColor32>& pixels);
// The 8-bit colour nearest to the median of L*, of a* and of b*.
CentralColour MedianLabColour(const std::vector<TColor32>& pixels);

// The box round the median colour whose thresholds cover the spread, as above.
ColourBox SampledBox(const std::vector<TColor32>& pixels);
// The perceptual range round the median in L*a*b* whose limit covers the spread, as above
// (rounded up to a hundredth).
PerceptualRange SampledPerceptualRange(const std::vector<TColor32>& pixels);
