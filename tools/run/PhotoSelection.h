// The selection for one photo: the ranges of the command line, with the colours of the picked
// pixels and the sampled areas read from the photo, and the words that --stats ends its line
// with, in the form that the options take back.
#pragma once

#include "engine/selection/RangeSelection.h"
#include "tools/run/InputPhoto.h"
#include "tools/options/SelectionOptions.h"

#include <string>

struct PhotoSelection {
    RangeSelection ranges;
    // ", colour 200,60,40" for one range, as before; ", kept colour 200,60,40/30; hue 20,15,
    // excluded colour 90,90,90/5" for more.
    std::string text;
    // With --keep, the whole selection as the options that make it: " --hue 2,14 ... --filter".
    std::string as_options;
};

// Reads the rows that the picks and samples need, once, as far down as the lowest of them.
// Raises Exception for a picked pixel or an area outside the photo, and for a pick of a grey
// where a hue is to be picked.
PhotoSelection SelectionFor(const SelectionOptions& options, InputPhoto& photo);

// The text of a colour and its limits as --colour takes them back: "200,60,40", and after a
// slash the thresholds ("30" when all three are one) or the limit.
std::string ColourRangeText(const ColourRangeKind& range, bool with_limits);
