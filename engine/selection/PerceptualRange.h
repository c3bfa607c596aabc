// Keeping the colours that look like a central colour: those whose CIEDE2000 difference from
// it (CieLab.h) is at most a limit E. With a feather D, a colour's excess is its difference
// minus E, weighed as every excess is (Feather.h).
#pragma once

#include "engine/selection/ChannelIntervals.h"
#include "engine/colour/CieLab.h"
#include "engine/pixels/Color32.h"
#include "engine/selection/BoxScan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PerceptualRange {
    CentralColour centre;  // each channel 0..255
    double limit = 0;      // E, 0..200
};

// The weight of each colour for one perceptual range and feather, exactly what WeightOf the
// excess of a plain double evaluation of DeltaE2000 gives, at a small part of its cost: bounds
// over blocks of colours (DeltaEBounds.h) settle whole blocks at once, far off or well within,
// and each colour of a block that straddles the limit is worked out once, when first met, and
// kept. Not for several threads at once: each keeps its own.
class PerceptualWeights {
public:
    PerceptualWeights(const PerceptualRange& range, int feather);

    // The plain evaluation: DeltaE2000 from the centre, and the weight of its excess.
    double DeltaE(TColor32 c) const;
    int PlainWeight(TColor32 c) const;

    // The same weight, from what is settled or kept where it can be.
    int Weight(TColor32 c);
    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights);

    // Every colour that may weigh more than 0 lies within these windows.
    const ChannelIntervals& Bounds() const { return bounds_; }

private:
    void Classify(int red, int green, int blue, int size);
    void Settle(int red, int green, int blue, int size, std::uint8_t state);
    std::size_t IndexOf(TColor32 c) const;

    LabColour centre_;
    double limit_ = 0;
    int feather_ = 0;
    ChannelIntervals bounds_{{256, 256, 256}, {-1, -1, -1}};      // of the blocks that may weigh
    ChannelIntervals straddling_{{256, 256, 256}, {-1, -1, -1}};  // of those that straddle the limit
    std::vector<std::uint8_t> blocks_;  // for each block of 4 x 4 x 4 colours: 0, 255 or `straddles`
    // For each colour within the straddling blocks' levels: whether its weight is known yet,
    // and the weight.
    std::vector<std::uint64_t> known_;
    std::vector<std::uint8_t> weights_;
};
