// What the command line says to keep: colours, picked pixels, sampled areas and hues, kept or
// excluded, as given. Picks and samples become colours only once each photo is read
// (PhotoSelection.h), so the ranges stay in this form until then.
#pragma once

#include "engine/selection/AreaSample.h"
#include "engine/selection/BoxScan.h"
#include "engine/selection/HueRange.h"
#include "tools/options/PointText.h"

#include <array>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A pixel of the photo; as given, its column or row may be a share of the photo's size, which
// the photo's work turns into pixels (PhotoPoints.h).
struct PickedPixel {
    std::int32_t x = 0, y = 0;
    std::optional<double> x_per_cent, y_per_cent;
};

// The point that the first two coordinates give.
PickedPixel PointOf(const std::vector<GivenCoordinate>& coordinates);
// A point as given: "X,Y", each in pixels or per cent. Raises UsageError.
PickedPixel ParsePoint(const std::string& option, std::string_view text);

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
    // Corners given in per cent (left, top, right, bottom), as edges between pixels.
    std::array<std::optional<double>, 4> edge_per_cent;
};
struct GivenKeep {  // --keep: the object at the point, its range chosen from the pixels round it
    PickedPixel at;
};
using GivenRange = std::variant<GivenColour, GivenPick, GivenSample, HueRange, GivenKeep>;

// What --keep chose is overridden by what is given with it.
struct KeepOverrides {
    std::optional<HueRange> hue;        // --hue H,W: that hue instead of the one chosen
    std::optional<int> min_saturation;  // --min-saturation
};

struct SelectionOptions {
    std::vector<GivenRange> kept, excluded;  // in the order given
    Thresholds thresholds{40, 40, 40};       // of the colours that have none of their own
    bool thresholds_given = false;           // --thresholds: samples take them too
    std::optional<double> delta_e;           // the colours are perceptual ranges, of this limit
    std::optional<HueRange> picked_hue;      // with --hue picked, --pick takes the hue of its pixel into this
    int feather = 0;
    bool feather_given = false;
    bool connected = false;
    KeepOverrides keep;              // with --keep
    std::string edge_options;        // with --keep: its edge as options, " --refine" or what was given
    std::vector<PickedPixel> seeds;  // --seed and the picked pixels, for --connected

    // True when the user chose anything to keep, rather than the default colour.
    bool chosen = false;
};

// The selection's options as they are read (OptionTable.cpp), then checked against each other.
// Each range keeps what followed its slash until Finish() knows whether it is a limit of
// difference or thresholds.
class SelectionParser {
public:
    // Each raises UsageError for a value that is wrong in itself; `option` names it.
    void AddColour(const std::string& option, std::string_view value, bool excluded);
    void AddHue(const std::string& option, std::string_view value, bool excluded);
    void AddPick(const std::string& option, std::string_view value);
    void AddSample(const std::string& option, std::string_view value);
    void AddSeed(const std::string& option, std::string_view value);
    void AddKeep(const std::string& option, std::string_view value);
    void SetThresholds(const std::string& option, std::string_view value);
    void SetMinSaturation(int percent) { min_saturation_ = percent; }
    // The settings taken as they are given: the feather, --delta-e, --connected.
    SelectionOptions& Settings() { return options_; }

    // The options checked against each other. Raises UsageError.
    SelectionOptions Finish();

private:
    struct ReadRange {
        GivenRange range;
        bool excluded = false;
        std::string option;                // as messages name it
        std::string value;                 // as given
        std::optional<std::string> slash;  // the text after the slash
        bool hue_picked = false;           // --hue picked[,W]: the hue comes from --pick
    };

    void AddRange(GivenRange range, bool excluded, const std::string& option, std::string_view value,
                  std::optional<std::string_view> slash);
    void ApplyMinSaturation();
    void TakeHueForKeeps();
    void TakeHueForPicks();
    void RefuseHueBesidePick() const;
    void CheckLimitsAgree() const;
    void ReadOwnLimits();

    SelectionOptions options_;
    std::vector<ReadRange> ranges_;  // kept and excluded, in the order given
    std::optional<int> min_saturation_;
};
