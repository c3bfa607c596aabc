// The words of --explain and --stats: why a pixel is kept or not, and the central colour or
// hue in the form that the options take back.
#pragma once

#include "engine/Selection.h"

#include <string>

// "200,60,40", as --colour takes it.
std::string ColourText(const CentralColour& colour);
// "20,15", as --hue takes it.
std::string HueText(const HueRange& range);

// Lines that say, for a pixel of colour c, how each channel (or its hue and saturation) stands
// against the selection, what excludes it, and its weight in the outputs. `output_weight` is
// the mask's level at the pixel, which the clean-up may have changed.
std::string ExplainPixel(TColor32 c, const Selection& selection, int output_weight);
