// A selection that decides each pixel by the colour it shows through the photo's profile,
// while the outputs keep the stored numbers: a kept pixel keeps its own, the rest turn grey in
// the photo's own space (R = G = B, neutral in every RGB profile with a D65 white), as the
// plain scan makes them of sRGB pixels.
//
// Box and hue ranges compare the pixel's 8-bit sRGB colour (ShownColours.h) as the plain scan
// compares a pixel; perceptual ranges compare its L*a*b* reached through the profile, beyond
// sRGB's gamut too, each colour's weight worked out once and kept.
#pragma once

#include "engine/selection/RangeSelection.h"
#include "profiles/ColourTable.h"
#include "profiles/ShownColours.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One perceptual range's weight of every stored colour, through the profile; shared by the
// threads of a photo.
class ShownPerceptualWeights {
public:
    ShownPerceptualWeights(const PerceptualRange& range, int feather, const ShownColours& colours);

    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights);
    // Worked out plainly, for explaining a pixel.
    double DeltaE(TColor32 stored) const;
    int PlainWeight(TColor32 stored) const;

private:
    LabColour centre_;
    double limit_;
    int feather_;
    const ShownColours& colours_;
    ColourTable<std::uint16_t> weights_;  // 256 + the weight, once known
};

// What the threads of one photo share: the selection, the photo's colours and the perceptual
// ranges' weights.
class ShownSelection {
public:
    ShownSelection(const RangeSelection& selection, std::shared_ptr<ShownColours> colours);

    const RangeSelection& Selection() const { return selection_; }
    ShownColours& Colours() const { return *colours_; }
    // The perceptual range at `index` of the kept (or excluded) ranges; null for another kind.
    ShownPerceptualWeights* Perceptual(bool kept, std::size_t index) const;

private:
    RangeSelection selection_;
    std::shared_ptr<ShownColours> colours_;
    std::vector<std::unique_ptr<ShownPerceptualWeights>> kept_, excluded_;
};

// Scans stored pixels for a shown selection; one scanner serves one thread.
class ShownSelectionScanner {
public:
    explicit ShownSelectionScanner(const ShownSelection& shared);

    // Each stored pixel's weight, 0..255.
    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights);
    // Mask and picture, as SelectionScanner::Scan makes them, of the stored pixels.
    void Scan(const TColor32* stored, std::size_t count, TColor32* mask, TColor32* picture);
    // How the selection decides a stored pixel, each range as it sees the pixel's shown colour.
    PixelVerdict Explain(TColor32 stored);

private:
    void LargestWeights(bool kept, const TColor32* stored, const TColor32* shown, std::size_t count,
                        std::uint8_t* weights);

    const ShownSelection& shared_;
    // The box and hue ranges, each kind of list as the kept ranges of a plain scanner of its own,
    // and their places in the selection (filled first, as the scanners are made).
    std::vector<std::size_t> kept_plain_index_, excluded_plain_index_;
    SelectionScanner kept_plain_, excluded_plain_;
    bool needs_srgb_ = false;
};
