// A selection of any number of colour ranges, some kept and some excluded. A pixel is kept
// when it lies in any kept range, unless it lies in any excluded range.
//
// With a feather D, every range gives each pixel a weight (WeightOf its excess over the
// range), and the pixel's weight is the largest weight of the kept ranges times what the
// excluded ranges leave of it: K (255 - X) / 255, rounded, where X is the largest weight of the
// excluded ranges. So a pixel wholly in an excluded range is grey, one that no excluded range
// reaches keeps its weight unchanged, and with D = 0 (weights of 0 or 255 only) the rule is
// exactly the hard one above.
#pragma once

#include "engine/selection/BoxScan.h"
#include "engine/selection/HueRange.h"
#include "engine/selection/PerceptualRange.h"
#include "engine/selection/OneRange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The window's box: each channel within its threshold of the central colour.
struct ColourBox {
    CentralColour centre;
    Thresholds thresholds{40, 40, 40};
};

using ColourRangeKind = std::variant<ColourBox, HueRange, PerceptualRange>;

struct RangeSelection {
    std::vector<ColourRangeKind> kept;
    std::vector<ColourRangeKind> excluded;
    int feather = 0;  // colour levels (or ΔE units, or degrees and per-cent points), 0..255
};

// One box or hue range alone as the one-range selection that Go's scan takes (not a
// perceptual range, which that selection cannot hold).
OneRange OneRangeOf(const ColourRangeKind& range, int feather);

// How one channel of a pixel stands against a box.
struct ChannelStanding {
    int value = 0;              // the pixel's
    std::int64_t distance = 0;  // from the box's centre
    std::int64_t beyond = 0;    // distance - threshold: within the box at 0 or less
};

// How a pixel stands against a hue range: each half of the rule, and by how much it misses.
struct HueStanding {
    std::optional<double> hue;       // degrees; none for a grey, which no hue range keeps
    double distance = 0;             // degrees from the range's hue, the short way round
    double beyond_width = 0;         // distance - width
    bool within_width = false;       // by the exact rule, in whole numbers
    double saturation = 0;           // per cent
    double short_of_saturation = 0;  // the minimum - saturation
    bool saturation_enough = false;  // by the exact rule
};

// How one range sees one pixel, and why.
struct RangeVerdict {
    double excess = 0;                      // 0 within the range
    int weight = 0;                         // 0..255
    std::optional<double> delta_e;          // a perceptual range's CIEDE2000 difference
    std::vector<ChannelStanding> channels;  // a box's: red, green and blue
    std::optional<HueStanding> hue;         // a hue range's
};

// How one box, or one hue range, sees colour c, with the reason: each channel's standing, or
// the hue's and the saturation's.
RangeVerdict BoxVerdict(const ColourBox& box, TColor32 c, int feather);
RangeVerdict HueVerdict(const HueRange& range, TColor32 c, int feather);

// How the selection decides one pixel, for explaining it: each range's verdict, and which
// kept and which excluded range decide the weight.
struct PixelVerdict {
    std::vector<RangeVerdict> kept, excluded;  // in the selection's order
    int kept_weight = 0;                       // K: the largest weight of the kept ranges
    int excluded_weight = 0;                   // X: the largest of the excluded ones
    int weight = 0;                            // K (255 - X) / 255, rounded
    // The range that gives K (or X), the first of equals; none when it is 0.
    std::optional<std::size_t> deciding_kept, deciding_excluded;
};

class ScannedRange;  // one range of a scanner, as it weighs pixels

// Scans pixels for a selection. It keeps what it has worked out about colours from one call
// to the next, so one scanner serves one thread.
class SelectionScanner {
public:
    explicit SelectionScanner(const RangeSelection& selection);
    ~SelectionScanner();
    SelectionScanner(const SelectionScanner&) = delete;
    SelectionScanner& operator=(const SelectionScanner&) = delete;

    // Each pixel's weight, 0..255.
    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights);

    // Mask and picture for `count` pixels, as ScanOneRange makes them: the weight as the mask's
    // grey level, the source blended by it as the picture. With one kept box or hue range and
    // nothing excluded, they are ScanOneRange's own, byte for byte.
    void Scan(const TColor32* source, std::size_t count, TColor32* mask, TColor32* picture);

    PixelVerdict Explain(TColor32 c);

private:
    void CombinedWeights(const TColor32* source, std::size_t count, std::uint8_t* weights);

    RangeSelection selection_;
    std::vector<std::unique_ptr<ScannedRange>> kept_, excluded_;
};

// Mask and picture of pixels from their weights: the weight as the mask's grey level, the
// source blended by it as the picture. `hard` weights are 0 or 255 only, and the picture then
// keeps a kept source pixel whole, as Go does.
void OutputsOfWeights(const TColor32* source, const std::uint8_t* weights, std::size_t count, bool hard, TColor32* mask,
                      TColor32* picture);

// K (255 - X) / 255, rounded.
constexpr int CombinedWeight(int kept, int excluded)
{
    const int x = kept * (255 - excluded) + 127;
    return (x + 1 + (x >> 8)) >> 8;
}
