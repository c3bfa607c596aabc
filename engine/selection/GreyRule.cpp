/*
 * Finds a pixel's grey by the chosen rule and makes a picture again from source and mask with it.
 * The average uses the shared grey helpers; the two lumas share one formula and differ only in
 * their weights.
 */
#include "engine/selection/GreyRule.h"

#include "engine/pixels/CpuFeatures.h"
#include "engine/selection/GreyLoop.h"

namespace {

// Weights in whole thousandths or ten-thousandths, so that the rounding is the formula's.
constexpr LumaWeights rec601{299, 587, 114, 1000, 1.0f / 1000};
constexpr LumaWeights rec709{2126, 7152, 722, 10000, 1.0f / 10000};

}  // namespace

int GreyLevel(TColor32 c, GreyRule rule)
{
    if (rule == GreyRule::average) return BlueOf32(GreyValue(c));
    const LumaWeights& luma = rule == GreyRule::luma ? rec601 : rec709;
    // Half the scale rounds to nearest: pure red by rec601 is (76245 + 500) / 1000 = 76. The
    // weights add up to the scale, so white stays 255.
    return (luma.red * RedOf32(c) + luma.green * GreenOf32(c) + luma.blue * BlueOf32(c) + luma.scale / 2) / luma.scale;
}

void RegreyPicture(const TColor32* source, const TColor32* mask, std::size_t count, GreyRule rule, TColor32* picture)
{
    if (rule == GreyRule::average) {
        for (std::size_t i = 0; i < count; ++i) picture[i] = Blended(source[i], BlueOf32(mask[i]));
        return;
    }
    const LumaWeights& luma = rule == GreyRule::luma ? rec601 : rec709;
#if defined(SELKORA_AVX2)
    if (CpuHasAvx2()) return avx2::RegreyLoop(source, mask, count, luma, picture);
#endif
    RegreyLoop(source, mask, count, luma, picture);
}
