#include "engine/selection/OneRange.h"

#include "engine/pixels/CpuFeatures.h"
#include "engine/selection/Feather.h"
#include "engine/selection/PixelRules.h"
#include "engine/selection/ScanLoops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

double BoxExcess(TColor32 c, const CentralColour& centre, const Thresholds& thresholds)
{
    const auto beyond = [](int value, std::int32_t middle, int threshold) -> std::int64_t {
        const std::int64_t apart = std::int64_t{value} - middle;
        return (apart < 0 ? -apart : apart) - threshold;
    };
    return static_cast<double>(
        std::max({beyond(RedOf32(c), centre.red, thresholds.red), beyond(GreenOf32(c), centre.green, thresholds.green),
                  beyond(BlueOf32(c), centre.blue, thresholds.blue), std::int64_t{0}}));
}

double Excess(TColor32 c, const OneRange& selection)
{
    return selection.hue ? HueExcess(c, *selection.hue) : BoxExcess(c, selection.centre, selection.thresholds);
}

namespace {

void SoftBoxPlain(const TColor32* source, std::size_t count, const SoftBox& box, TColor32* mask, TColor32* picture)
{
    SoftBoxLoop(source, count, box, mask, picture);
}

void HuePlain(const TColor32* source, std::size_t count, const HueRange& range, TColor32* mask, TColor32* picture)
{
    HueLoop(source, count, range, mask, picture);
}

void ScanSoftBox(const TColor32* source, std::size_t count, const OneRange& selection, TColor32* mask,
                 TColor32* picture)
{
    const SoftBox box = SoftBoxOf(selection.centre, selection.thresholds, selection.feather);
#if defined(SELKORA_AVX2)
    if (CpuHasAvx2()) return avx2::SoftBoxLoop(source, count, box, mask, picture);
#endif
    SoftBoxPlain(source, count, box, mask, picture);
}

void ScanHue(const TColor32* source, std::size_t count, const OneRange& selection, TColor32* mask, TColor32* picture)
{
    const HueRange& range = *selection.hue;
    if (selection.feather == 0) {
#if defined(SELKORA_AVX2)
        if (CpuHasAvx2()) return avx2::HueLoop(source, count, range, mask, picture);
#endif
        return HuePlain(source, count, range, mask, picture);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = source[i];
        const int weight = WeightOf(HueExcess(c, range), selection.feather);
        mask[i] = MaskOfWeight(weight);
        picture[i] = Blend(c, weight);
    }
}

}  // namespace

void ScanOneRange(const TColor32* source, std::size_t count, const OneRange& selection, TColor32* mask,
                  TColor32* picture)
{
    if (selection.hue) return ScanHue(source, count, selection, mask, picture);
    if (selection.feather == 0) return ScanPixels(source, count, selection.centre, selection.thresholds, mask, picture);
    ScanSoftBox(source, count, selection, mask, picture);
}

void FeatherKeptRegion(const TBitmap32& source, const OneRange& selection, TBitmap32& mask, TBitmap32& picture)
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
                const std::size_t n =
                    static_cast<std::size_t>(ny) * static_cast<std::size_t>(width) + static_cast<std::size_t>(nx);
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
