// The inner loops of the scans, written plainly and without branches so that a compiler
// vectorises them. Each is built twice: in the file that calls it, for the build's own
// instruction set, and in that file's *Avx2.cpp, for the processors where CpuHasAvx2 says so.
// They inline into their callers, so that no copy built for AVX2 is left for the linker to
// choose for the others.
#pragma once

#include "engine/pixels/Color32.h"
#include "engine/selection/Feather.h"
#include "engine/selection/HueRange.h"
#include "engine/selection/PixelRules.h"

#include <cstddef>
#include <cstdint>

// The channel values 0..255 in range form one interval [low, low + span]. The default window
// lies beyond 255 and so holds no channel value.
struct ChannelWindow {
    std::int32_t low = 1000;
    std::int32_t span = 0;
};

// The window's box scan.
SELKORA_INLINE void ScanLoop(const TColor32* __restrict source, std::size_t count, const ChannelWindow& r,
                             const ChannelWindow& g, const ChannelWindow& b, TColor32* __restrict mask,
                             TColor32* __restrict picture)
{
    // 1 or 0, combined with & rather than && so that no branch is taken.
    const auto within = [](std::int32_t value, const ChannelWindow& w) -> std::uint32_t {
        return static_cast<std::uint32_t>(value - w.low) <= static_cast<std::uint32_t>(w.span);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = source[i];
        const bool in = (within(RedOf32(c), r) & within(GreenOf32(c), g) & within(BlueOf32(c), b)) != 0;
        const TColor32 in_mask = in ? ~TColor32{0} : TColor32{0};
        picture[i] = (c & in_mask) | (GreyValue(c) & ~in_mask);
        mask[i] = mask_black | in_mask;
    }
}

// One colour box with a soft edge.
SELKORA_INLINE void SoftBoxLoop(const TColor32* __restrict source, std::size_t count, const SoftBox& box,
                                TColor32* __restrict mask, TColor32* __restrict picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int weight = SoftBoxWeight(source[i], box);
        picture[i] = Blended(source[i], weight);
        mask[i] = MaskOfWeight(weight);
    }
}

// One hue range, hard.
SELKORA_INLINE void HueLoop(const TColor32* __restrict source, std::size_t count, const HueRange& range,
                            TColor32* __restrict mask, TColor32* __restrict picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = source[i];
        const TColor32 keep = InHueRangeRule(c, range) ? ~TColor32{0} : TColor32{0};
        picture[i] = (c & keep) | (GreyValue(c) & ~keep);
        mask[i] = mask_black | keep;
    }
}

// One hue range's weights, hard: 255 in range, 0 out.
SELKORA_INLINE void HueFlagsLoop(const TColor32* __restrict source, std::size_t count, const HueRange& range,
                                 std::uint8_t* __restrict weights)
{
    for (std::size_t i = 0; i < count; ++i) weights[i] = InHueRangeRule(source[i], range) ? 255 : 0;
}

// Mask and picture from the weights, as Go makes them without a feather (weights 0 or 255),
// and as the soft scans make them with one.
SELKORA_INLINE void HardOutputsLoop(const TColor32* __restrict source, const std::uint8_t* __restrict weights,
                                    std::size_t count, TColor32* __restrict mask, TColor32* __restrict picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 keep = weights[i] ? ~TColor32{0} : TColor32{0};
        picture[i] = (source[i] & keep) | (GreyValue(source[i]) & ~keep);
        mask[i] = mask_black | keep;
    }
}

SELKORA_INLINE void SoftOutputsLoop(const TColor32* __restrict source, const std::uint8_t* __restrict weights,
                                    std::size_t count, TColor32* __restrict mask, TColor32* __restrict picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        picture[i] = Blended(source[i], weights[i]);
        mask[i] = MaskOfWeight(weights[i]);
    }
}

#if defined(SELKORA_AVX2)
// The same loops built for AVX2, in the *Avx2.cpp files (where the build has them).
namespace avx2 {
void ScanLoop(const TColor32* source, std::size_t count, const ChannelWindow& r, const ChannelWindow& g,
              const ChannelWindow& b, TColor32* mask, TColor32* picture);
void SoftBoxLoop(const TColor32* source, std::size_t count, const SoftBox& box, TColor32* mask, TColor32* picture);
void HueLoop(const TColor32* source, std::size_t count, const HueRange& range, TColor32* mask, TColor32* picture);
void HueFlagsLoop(const TColor32* source, std::size_t count, const HueRange& range, std::uint8_t* weights);
void HardOutputsLoop(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                     TColor32* picture);
void SoftOutputsLoop(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                     TColor32* picture);
}  // namespace avx2
#endif
