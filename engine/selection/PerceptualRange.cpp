/*
 * Gives colours their weights for a perceptual range without evaluating the colour difference for
 * each pixel. The constructor splits the cube of 256 levels per channel into blocks, marks those
 * settled at 0 or 255 and those that straddle the limit, and sizes a table for single colours from
 * the latter. Weights first flags the pixels within the outer bounds, then asks Weight for those,
 * which reads the block's state or fills the table on first use. That filling changes the object,
 * so calls must not overlap.
 */
#include "engine/selection/PerceptualRange.h"

#include "engine/colour/DeltaEBounds.h"
#include "engine/selection/Feather.h"

#include <algorithm>
#include <cstring>

namespace {

TColor32 Rgb(int red, int green, int blue)
{
    return 0xFF000000u | static_cast<TColor32>(red) << 16 | static_cast<TColor32>(green) << 8 |
           static_cast<TColor32>(blue);
}

// Rounding may leave a computed bound a hair off the true one; a block is settled only when its
// bounds clear the limits by far more than that.
constexpr double rounding_margin = 1e-6;

constexpr int block_shift = 2;
constexpr int block_size = 1 << block_shift;
constexpr int blocks_per_side = 256 / block_size;
constexpr std::uint8_t straddles = 1;  // no weight's own value: weights 1..254 never settle a block

// Blocks lie in red, green, blue order: colour (5, 9, 255) is in block (1, 2, 63), index (1 * 64 +
// 2) * 64 + 63 = 4287.
std::size_t BlockOf(int red, int green, int blue)
{
    return static_cast<std::size_t>(
        (((red >> block_shift) * blocks_per_side) + (green >> block_shift)) * blocks_per_side + (blue >> block_shift));
}

void Widen(ChannelIntervals& windows, int channel, int low, int high)
{
    windows.low[channel] = std::min(windows.low[channel], low);
    windows.high[channel] = std::max(windows.high[channel], high);
}

}  // namespace

PerceptualWeights::PerceptualWeights(const PerceptualRange& range, int feather)
    : centre_(LabOf(Rgb(range.centre.red, range.centre.green, range.centre.blue))),
      limit_(range.limit),
      feather_(feather),
      blocks_(static_cast<std::size_t>(blocks_per_side) * blocks_per_side * blocks_per_side)
{
    // Must come before the tables are sized, since it fills in the straddling windows that give
    // their size.
    Classify(0, 0, 0, 256);
    // Untouched windows, 256 down to -1, mean that no block straddles; Weight then never reaches
    // the tables, which stay empty.
    if (straddling_.low[0] > straddling_.high[0]) return;
    std::size_t volume = 1;
    for (int channel = 0; channel < 3; ++channel)
        volume *= static_cast<std::size_t>(straddling_.high[channel] - straddling_.low[channel] + 1);
    // One bit for each colour, rounded up to whole words: 100 colours take 2.
    known_.resize((volume + 63) / 64);
    weights_.resize(volume);
}

// Splits the cube of colours into blocks until each block is settled or small.
void PerceptualWeights::Classify(int red, int green, int blue, int size)
{
    const int last = size - 1;
    const DeltaEBounds bounds =
        DeltaE2000Over(centre_, LabBoundsOf(Rgb(red, green, blue), Rgb(red + last, green + last, blue + last)));
    if (bounds.low > limit_ + feather_ + rounding_margin) return;  // all weigh 0, as blocks_ starts
    if (bounds.high < limit_ - rounding_margin) return Settle(red, green, blue, size, 255);
    // Halving from 256 meets 4 exactly, so the recursion ends here at the latest.
    if (size == block_size) return Settle(red, green, blue, size, straddles);
    const int half = size / 2;
    for (int r = red; r < red + size; r += half)
        for (int g = green; g < green + size; g += half)
            for (int b = blue; b < blue + size; b += half) Classify(r, g, b, half);
}

// Called for blocks that may weigh more than 0, so bounds_ is not widened by the blocks that
// Classify drops.
void PerceptualWeights::Settle(int red, int green, int blue, int size, std::uint8_t state)
{
    for (int r = red; r < red + size; r += block_size)
        for (int g = green; g < green + size; g += block_size)
            for (int b = blue; b < blue + size; b += block_size) blocks_[BlockOf(r, g, b)] = state;
    const int corner[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        Widen(bounds_, channel, corner[channel], corner[channel] + size - 1);
        if (state == straddles) Widen(straddling_, channel, corner[channel], corner[channel] + size - 1);
    }
}

double PerceptualWeights::DeltaE(TColor32 c) const
{
    return DeltaE2000(centre_, LabOf(c));
}

int PerceptualWeights::PlainWeight(TColor32 c) const
{
    return WeightOf(DeltaE(c) - limit_, feather_);
}

// The colour must lie in a straddling block; outside the windows a difference could be negative
// and wrap round.
std::size_t PerceptualWeights::IndexOf(TColor32 c) const
{
    const auto span = [this](int channel) {
        return static_cast<std::size_t>(straddling_.high[channel] - straddling_.low[channel] + 1);
    };
    return (static_cast<std::size_t>(RedOf32(c) - straddling_.low[0]) * span(1) +
            static_cast<std::size_t>(GreenOf32(c) - straddling_.low[1])) *
               span(2) +
           static_cast<std::size_t>(BlueOf32(c) - straddling_.low[2]);
}

int PerceptualWeights::Weight(TColor32 c)
{
    const std::uint8_t state = blocks_[BlockOf(RedOf32(c), GreenOf32(c), BlueOf32(c))];
    if (state != straddles) return state;
    const std::size_t i = IndexOf(c);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (known_[i / 64] & bit) return weights_[i];
    const int weight = PlainWeight(c);
    weights_[i] = static_cast<std::uint8_t>(weight);
    known_[i / 64] |= bit;
    return weight;
}

// `weights` serves twice, first for the flags and then for the results, so a pixel outside the
// bounds keeps its 0.
void PerceptualWeights::Weights(const TColor32* source, std::size_t count, std::uint8_t* weights)
{
    // First, which pixels lie within the bounds at all: most lie far off.
    IntervalFlags(source, count, bounds_, weights);
    // Then the few within, found eight at a time.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Eight flags are read as one number, which is 0 when none is set; memcpy allows this at
        // any alignment.
        std::uint64_t eight;
        std::memcpy(&eight, weights + i, sizeof eight);
        if (eight == 0) continue;
        for (std::size_t j = i; j < i + 8; ++j)
            if (weights[j]) weights[j] = static_cast<std::uint8_t>(Weight(source[j]));
    }
    for (; i < count; ++i)
        if (weights[i]) weights[i] = static_cast<std::uint8_t>(Weight(source[i]));
}
