// The loop that makes a picture again with a luma for its grey, written plainly so that a
// compiler vectorises it; built here for the build's instruction set and in GreyRuleAvx2.cpp
// for AVX2, as the scans' loops are (ScanLoops.h).
#pragma once

#include "engine/pixels/Color32.h"
#include "engine/selection/PixelRules.h"

#include <cstddef>
#include <cstdint>

// A luma's weights in whole parts of `scale` (1000 or 10000), and 1 / scale.
struct LumaWeights {
    std::int32_t red, green, blue, scale;
    float inverse;
};

SELKORA_INLINE void RegreyLoop(const TColor32* __restrict source, const TColor32* __restrict mask, std::size_t count,
                               const LumaWeights& luma, TColor32* __restrict picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = source[i];
        const std::int32_t r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
        // The sum is a whole number below 2^24, exact in a float; half a unit more keeps the
        // product, within 2^-24 of its value, on the same side of the whole number below it.
        const std::int32_t sum = luma.red * r + luma.green * g + luma.blue * b + luma.scale / 2;
        const auto level = static_cast<int>((static_cast<float>(sum) + 0.5f) * luma.inverse);
        const int w = BlueOf32(mask[i]);
        picture[i] = 0xFF000000u | Mix(level, r, w) << 16 | Mix(level, g, w) << 8 | Mix(level, b, w);
    }
}

#if defined(SELKORA_AVX2)
namespace avx2 {
void RegreyLoop(const TColor32* source, const TColor32* mask, std::size_t count, const LumaWeights& luma,
                TColor32* picture);
}  // namespace avx2
#endif
