/*
 * Turns a run of source pixels into mask and picture for a single range. ScanOneRange picks the
 * path: a hue range takes precedence over the box, and a box without feather goes to ScanPixels.
 * The feathered box and the hard hue range run in loops with an AVX2 form, tried first where it is
 * built in and the processor has it. BoxExcess and Excess give the distance that a weight is made
 * from.
 */
#include "engine/selection/OneRange.h"

#include "engine/pixels/CpuFeatures.h"
#include "engine/selection/Feather.h"
#include "engine/selection/PixelRules.h"
#include "engine/selection/ScanLoops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

double BoxExcess(TColor32 c, const CentralColour& centre, const Thresholds& thresholds)
{
    // The centre may be any 32-bit value, so the difference is taken in 64 bits. For a centre of
    // 100 and a threshold of 40, a value of 150 lies 10 beyond and a value of 120 gives -20, which
    // the final maximum raises to 0.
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
    // A feathered hue range needs the excess itself, not just a yes or no, so it is worked out
    // pixel by pixel.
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
