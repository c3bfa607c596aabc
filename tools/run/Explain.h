// The words of --explain and --stats: why a pixel is kept or not, and the central colour or
// hue in the form that the options take back.
#pragma once

#include "engine/selection/RangeSelection.h"

#include <optional>
#include <string>

// "200,60,40", as --colour takes it.
std::string ColourText(const CentralColour& colour);
// "20,15", as --hue takes it.
std::string HueText(const HueRange& range);

// What decided a pixel besides its colour, when the region work of --filter or --connected
// ran: whether the pixel's region holds a seed (with --connected), and what to name as having
// set the weight when it differs from the ranges'.
struct RegionFacts {
    std::optional<bool> holds_seed;
    std::string changed_by = "the clean-up of --filter";
};

// Lines that say, from the selection's verdict on a pixel, how it stands against each range (each channel
// against its threshold, or its hue and saturation, or its difference from the colour), which
// kept and excluded ranges decide it, and its weight in the outputs. `output_weight` is the
// mask's level at the pixel, which the region work may have changed. One box or hue range
// alone is explained as it always was.
std::string ExplainPixel(const PixelVerdict& verdict, const RangeSelection& selection, int output_weight,
                         const RegionFacts& region = {});
