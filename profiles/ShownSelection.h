// A selection that decides each pixel by the colour it shows through the photo's profile,
// while the outputs keep the stored numbers: a kept pixel keeps its own, the rest turn grey in
// the photo's own space (R = G = B, neutral in every RGB profile with a D65 white), as the
// plain scan makes them of sRGB pixels.
//
// Box and hue ranges compare the pixel's 8-bit sRGB colour (ShownColours.h) as the plain scan
// compares a pixel; perceptual ranges compare its L*a*b* reached through the profile, beyond
// sRGB's gamut too.
#pragma once

#include "engine/selection/RangeSelection.h"
#include "profiles/ShownColours.h"
#include "profiles/ShownWeights.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What the threads of one photo share: the selection, the photo's colours and what its ranges
// work out of them.
class ShownSelection {
public:
    // Its ranges' bounds are worked out on up to `threads` threads.
    ShownSelection(const RangeSelection& selection, std::shared_ptr<ShownColours> colours, unsigned threads = 1);

    const RangeSelection& Selection() const { return selection_; }
    ShownColours& Colours() const { return *colours_; }
    // What weighs stored pixels for the range at `index` of the kept (or excluded) ranges.
    StoredWeights& Weighing(bool kept, std::size_t index) const;

private:
    RangeSelection selection_;
    std::shared_ptr<ShownColours> colours_;
    std::vector<std::unique_ptr<StoredWeights>> kept_, excluded_;
};

// Scans stored pixels for a shown selection; one scanner serves one thread.
class ShownSelectionScanner {
public:
    explicit ShownSelectionScanner(const ShownSelection& shared);

    // Each stored pixel's weight, 0..255.
    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights);
    // Mask and picture, as SelectionScanner::Scan makes them, of the stored pixels.
    void Scan(const TColor32* stored, std::size_t count, TColor32* mask, TColor32* picture);
    // How the selection decides a stored pixel, worked out plainly.
    PixelVerdict Explain(TColor32 stored);

private:
    void LargestWeights(bool kept, const TColor32* stored, std::size_t count, std::uint8_t* weights);

    const ShownSelection& shared_;
};
