// The selection for one photo: the ranges of the command line, with the colours of the picked
// pixels and the sampled areas read from the photo, and the words that --stats ends its line
// with, in the form that the options take back.
#pragma once

#include "engine/selection/RangeSelection.h"
#include "profiles/ShownColours.h"
#include "tools/run/InputPhoto.h"
#include "tools/options/SelectionOptions.h"

#include <cstdint>
#include <memory>
#include <string>

struct PhotoSelection {
    RangeSelection ranges;
    // ", colour 200,60,40" for one range, as before; ", kept colour 200,60,40/30; hue 20,15,
    // excluded colour 90,90,90/5" for more.
    std::string text;
    // With --keep, the whole selection as the options that make it: " --hue 2,14 ... --filter".
    std::string as_options;
};

// The pixels that the picks, samples and kept objects need, from the rows as they come, and the
// selection made from them once rows [0, LastRow()] came.
class AreaGathering;
class SelectionGathering {
public:
    // Raises Exception for a picked pixel or an area outside the photo.
    // The colours of a photo whose colours are managed are taken as they show in `colours`.
    SelectionGathering(const SelectionOptions& options, const InputPhoto& photo, ShownColours* colours = nullptr);
    ~SelectionGathering();
    SelectionGathering(const SelectionGathering&) = delete;
    SelectionGathering& operator=(const SelectionGathering&) = delete;

    bool Empty() const;  // nothing to gather: no row is needed
    std::int32_t FirstRow() const;
    std::int32_t LastRow() const;
    void AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels);
    // Reads the rows needed in a decode of their own, stopped after the last.
    void Gather(InputPhoto& photo);
    // Raises Exception for a pick of a grey where a hue is to be picked, and for a pick or a
    // kept object whose range leaves out its own pixel.
    PhotoSelection Selection() const;

private:
    const SelectionOptions& options_;
    std::unique_ptr<AreaGathering> areas_;
    ShownColours* colours_;
};

// Reads the rows that the picks and samples need, once, as far down as the lowest of them.
// Raises as SelectionGathering does.
PhotoSelection SelectionFor(const SelectionOptions& options, InputPhoto& photo);

// The text of a colour and its limits as --colour takes them back: "200,60,40", and after a
// slash the thresholds ("30" when all three are one) or the limit.
std::string ColourRangeText(const ColourRangeKind& range, bool with_limits);
