// The soft edge grown the plain way, one pixel's neighbours at a time from a work list over
// the whole image; the kept region's two looks must give exactly its result. Used by the
// tests only.
#pragma once

#include "base/Sizes.h"
#include "engine/pixels/Bitmap32.h"
#include "engine/selection/Feather.h"
#include "engine/selection/OneRange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

// The soft edge after the clean-up (CleanMask) has decided on the hard mask: pixels that the
// mask keeps weigh 255; a pixel outside it with an excess of 1..feather gets its weight only
// when it joins the kept region through such pixels (8 neighbours), so that a speck that the
// clean-up removed leaves no soft ghost behind; every other pixel weighs 0. Rewrites mask and
// picture; all three images have one size.
inline void FeatherKeptRegion(const TBitmap32& source, const OneRange& selection, TBitmap32& mask, TBitmap32& picture)
{
    const std::int32_t width = source.Width(), height = source.Height();
    const std::size_t count = source.PixelCount();
    TColor32* weights = mask.Bits();
    std::vector<bool> kept(count), reached(count);
    for (std::size_t i = 0; i < count; ++i) kept[i] = reached[i] = weights[i] != mask_black;

    // From each kept pixel, out into the soft edge; the work list holds soft-edge pixels only.
    std::vector<std::size_t> work;
    const auto spread_from = [&](std::size_t i) {
        const std::int32_t x = static_cast<std::int32_t>(i % static_cast<std::size_t>(width));
        const std::int32_t y = static_cast<std::int32_t>(i / static_cast<std::size_t>(width));
        for (std::int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
            for (std::int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                const std::size_t n = sizes::pixels(ny, width) + static_cast<std::size_t>(nx);
                if (reached[n]) continue;
                reached[n] = true;
                // In range yet removed by the clean-up (excess 0), or beyond the feather: weight 0.
                const double excess = Excess(source.Bits()[n], selection);
                const int weight = excess > 0 ? WeightOf(excess, selection.feather) : 0;
                if (weight == 0) continue;
                weights[n] = MaskOfWeight(weight);
                work.push_back(n);
            }
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!kept[i]) continue;
        spread_from(i);
        while (!work.empty()) {
            const std::size_t n = work.back();
            work.pop_back();
            spread_from(n);
        }
    }
    for (std::size_t i = 0; i < count; ++i) picture.Bits()[i] = Blend(source.Bits()[i], BlueOf32(weights[i]));
}

}  // namespace reference
