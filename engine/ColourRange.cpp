/*
 * Tests whether a pixel's red, green and blue each lie within a threshold of a central colour, and
 * renders the result as a mask and a picture with non-matching pixels greyed. BuildMaskAndPicture
 * sizes both outputs and passes the whole image to ScanPixels, which reduces each channel's test
 * to an interval before its loop. InRange decides the same for one colour by distance, so a change
 * to either rule must be made in both.
 */
#include "ColourRange.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

std::int64_t AbsDiff(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

// The channel values 0..255 in range form one interval [low, low + span]. The default
// window lies beyond 255 and so holds no channel value.
struct ChannelWindow {
    std::int32_t low = 1000;
    std::int32_t span = 0;
};

ChannelWindow WindowOf(std::int32_t centre, int threshold)
{
    // 64-bit sums cannot overflow here. Centre 250 with threshold 40 gives 210..255, span 45.
    const std::int64_t low = std::max<std::int64_t>(std::int64_t{centre} - threshold, 0);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{centre} + threshold, 255);
    // Centre 300 with threshold 40 gives low 260 above high 255, so nothing matches.
    if (threshold < 0 || low > high) return {};
    return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(high - low)};
}

}  // namespace

bool InRange(TColor32 c, const CentralColour& centre, const Thresholds& thresholds)
{
    return AbsDiff(RedOf32(c), centre.red) <= thresholds.red &&
           AbsDiff(GreenOf32(c), centre.green) <= thresholds.green &&
           AbsDiff(BlueOf32(c), centre.blue) <= thresholds.blue;
}

void ScanPixels(const TColor32* source, std::size_t count, const CentralColour& centre,
                const Thresholds& thresholds, TColor32* mask, TColor32* picture)
{
    const ChannelWindow r = WindowOf(centre.red, thresholds.red);
    const ChannelWindow g = WindowOf(centre.green, thresholds.green);
    const ChannelWindow b = WindowOf(centre.blue, thresholds.blue);
    // Written with plain 32-bit arithmetic and no branches so that the compiler vectorises it.
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = source[i];
        const std::int32_t red = static_cast<std::int32_t>((c >> 16) & 255u);
        const std::int32_t green = static_cast<std::int32_t>((c >> 8) & 255u);
        const std::int32_t blue = static_cast<std::int32_t>(c & 255u);
        // One unsigned comparison checks both ends: with low 160, red 150 gives -10, which wraps
        // to a huge number and exceeds the span.
        const bool in = static_cast<std::uint32_t>(red - r.low) <= static_cast<std::uint32_t>(r.span) &&
                        static_cast<std::uint32_t>(green - g.low) <= static_cast<std::uint32_t>(g.span) &&
                        static_cast<std::uint32_t>(blue - b.low) <= static_cast<std::uint32_t>(b.span);
        const TColor32 grey = GreyValue(c);
        const TColor32 in_mask = in ? ~TColor32{0} : TColor32{0};
        // in_mask is all ones or all zeros, so one side survives whole.
        picture[i] = (c & in_mask) | (grey & ~in_mask);
        mask[i] = mask_black | in_mask;
    }
}

void BuildMaskAndPicture(const TBitmap32& source, const CentralColour& centre, const Thresholds& thresholds,
                         TBitmap32& mask, TBitmap32& picture)
{
    mask.SetSize(source.Width(), source.Height());
    picture.SetSize(source.Width(), source.Height());
    if (source.Empty()) return;
    ScanPixels(source.Bits(), source.PixelCount(), centre, thresholds, mask.Bits(), picture.Bits());
}
