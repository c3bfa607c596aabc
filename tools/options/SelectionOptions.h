// What the command line says to keep: colours, picked pixels, sampled areas and hues, kept or
// excluded, as given. Picks and samples become colours only once each photo is read
// (PhotoSelection.h), so the ranges stay in this form until then.
#pragma once

#include "engine/selection/AreaSample.h"
#include "engine/selection/BoxScan.h"
#include "engine/selection/HueRange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct PickedPixel {
    std::int32_t x = 0, y = 0;
};

// What may follow a colour after a slash: its own thresholds, or with --delta-e its own limit.
struct OwnLimits {
    std::optional<Thresholds> thresholds;
    std::optional<double> limit;
};

struct GivenColour {  // --colour, --exclude
    CentralColour centre;
    OwnLimits own;
};
struct GivenPick {  // --pick X,Y[,R]: the pixel, or the median of the square round it
    PickedPixel at;
    std::int32_t radius = 0;
    OwnLimits own;
};
struct GivenSample {  // --sample: the median of the area, and its spread unless given
    PixelArea area;
    OwnLimits own;
};
using GivenRange = std::variant<GivenColour, GivenPick, GivenSample, HueRange>;

struct SelectionOptions {
    std::vector<GivenRange> kept, excluded;  // in the order given
    Thresholds thresholds{40, 40, 40};       // of the colours that have none of their own
    std::optional<double> delta_e;           // the colours are perceptual ranges, of this limit
    std::optional<HueRange> picked_hue;      // with --hue, --pick takes the hue of its pixel into this
    int feather = 0;
    bool connected = false;
    std::vector<PickedPixel> seeds;  // --seed and the picked pixels, for --connected

    // True when the user chose anything to keep, rather than the default colour.
    bool chosen = false;
};

// The options of the selection: their getopt entries, and what each of them does.
struct SelectionOption {
    const char* name;
    bool takes_value;
    int code;  // the short option's letter, or a code of its own above 255
};
const std::vector<SelectionOption>& SelectionOptionList();

// The collected options, before they are checked against each other.
class SelectionParser {
public:
    // Takes one option of SelectionOptionList(); false for any other code. Raises UsageError.
    bool Take(int code, const char* value);
    // The options checked against each other. Raises UsageError.
    SelectionOptions Finish();

private:
    struct Slashed {  // a range whose text after the slash waits for --delta-e
        std::string option;
        bool excluded;
        std::size_t index;
        std::string text;
    };

    void AddColour(const std::string& option, const char* value, bool excluded);
    void AddHue(const std::string& option, const char* value, bool excluded);
    void ReadOwnLimits();

    SelectionOptions options_;
    std::vector<Slashed> slashed_;
    bool thresholds_given_ = false;
    std::optional<int> min_saturation_;
};
