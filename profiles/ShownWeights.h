// Each range's weight of stored colours through the photo's profile, shared by the threads of
// a photo. Through a matrix-shaper profile, bounds over blocks of stored colours settle most
// blocks at once (BlockStates.h, on up to `threads` threads when made), so that most pixels
// cost one look in a small table.
//
// One perceptual range's weight of every stored colour, through the photo's profile: what
// WeightOf the excess of DeltaE2000 from the centre to the colour's L*a*b* gives. Through a
// matrix-shaper profile, bounds over blocks of stored colours settle most blocks at once, as
// PerceptualWeights does for sRGB; each other colour is worked out once, when first met, and
// kept. Shared by the threads of a photo.
#pragma once

#include "engine/selection/BoxScan.h"
#include "engine/selection/HueRange.h"
#include "engine/selection/PerceptualRange.h"
#include "profiles/BlockStates.h"
#include "profiles/ColourTable.h"
#include "profiles/ShownColours.h"

#include <cstddef>
#include <cstdint>

// A range's weight of each stored pixel, 0..255.
class StoredWeights {
public:
    virtual ~StoredWeights() = default;
    virtual void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights) = 0;
};

class ShownPerceptualWeights final : public StoredWeights {
public:
    ShownPerceptualWeights(const PerceptualRange& range, int feather, const ShownColours& colours, unsigned threads);

    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights) override;

private:
    LabColour centre_;
    double limit_;
    int feather_;
    const ShownColours& colours_;
    BlockStates blocks_;
    ColourTable<std::uint16_t> weights_;  // 256 + the weight, once known
};

// A hue range's weight of every stored colour, decided on its 8-bit sRGB colour as the plain
// scan decides it; blocks are settled where the order of the three channels is the same for
// all of their shown colours, so that hue and saturation are bounded by the corners.
class ShownHueWeights final : public StoredWeights {
public:
    ShownHueWeights(const HueRange& range, int feather, ShownColours& colours, unsigned threads);

    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights) override;

private:
    HueRange range_;
    int feather_;
    ShownColours& colours_;
    BlockStates blocks_;
};

// A box range's weight of every stored colour, decided on its 8-bit sRGB colour as the plain
// scan decides it; through a matrix-shaper profile, blocks of stored colours wholly inside or
// beyond the box are settled at once. Shared by the threads of a photo.
class ShownBoxWeights final : public StoredWeights {
public:
    ShownBoxWeights(const CentralColour& centre, const Thresholds& thresholds, int feather, ShownColours& colours,
                    unsigned threads);

    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights) override;

private:
    CentralColour centre_;
    Thresholds thresholds_;
    int feather_;
    ShownColours& colours_;
    BlockStates blocks_;
};
