#include "profiles/ShownWeights.h"

#include "engine/colour/DeltaEBounds.h"
#include "engine/selection/Feather.h"
#include "engine/selection/PixelRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint16_t known = 256;
constexpr std::size_t chunk = ColourTable<std::uint16_t>::chunk;

// Rounding may leave a computed bound a hair off the true one; a block is settled only when its
// bounds clear the limits by far more than that.
constexpr double rounding_margin = 1e-6;

TColor32 Opaque(int red, int green, int blue)
{
    return 0xFF000000u | static_cast<TColor32>(red << 16 | green << 8 | blue);
}

// Bounds of L*, a* and b* over linear sRGB colours between two corners: every step to X, Y, Z
// and their curves rises with each channel, so the corners give f(X), f(Y), f(Z) their bounds.
LabBounds LabBoundsOfLinear(const MatrixShaper::Triple& low, const MatrixShaper::Triple& high)
{
    const LabColour lo = LabOfLinear(low[0], low[1], low[2]), hi = LabOfLinear(high[0], high[1], high[2]);
    const auto fy = [](const LabColour& c) { return (c.L + 16) / 116; };
    const auto fx = [&](const LabColour& c) { return fy(c) + c.a / 500; };
    const auto fz = [&](const LabColour& c) { return fy(c) - c.b / 200; };
    return {{lo.L, 500 * (fx(lo) - fy(hi)), 200 * (fy(lo) - fz(hi))},
            {hi.L, 500 * (fx(hi) - fy(lo)), 200 * (fy(hi) - fz(lo))}};
}

}  // namespace

ShownPerceptualWeights::ShownPerceptualWeights(const PerceptualRange& range, int feather, const ShownColours& colours,
                                               unsigned threads)
    : centre_(LabOf(Opaque(range.centre.red, range.centre.green, range.centre.blue))),
      limit_(range.limit),
      feather_(feather),
      colours_(colours)
{
    const MatrixShaper* shaper = colours_.Shaper();
    if (!shaper) return;
    blocks_.Classify(
        [&](TColor32 low, TColor32 high) {
            MatrixShaper::Triple lowest, highest;
            shaper->LinearBounds(low, high, lowest, highest);
            const DeltaEBounds bounds = DeltaE2000Over(centre_, LabBoundsOfLinear(lowest, highest));
            if (bounds.low > limit_ + feather_ + rounding_margin) return std::uint8_t{0};
            if (bounds.high < limit_ - rounding_margin) return std::uint8_t{255};
            return BlockStates::open;
        },
        threads);
}

void ShownPerceptualWeights::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    blocks_.Weights(stored, count, weights, [this](const TColor32* open, std::size_t n, std::uint8_t* found) {
        std::array<std::uint16_t, chunk> entries;
        weights_.Look(open, n, entries.data(), [this](const TColor32* colours, std::size_t m, std::uint16_t* e) {
            std::array<double, 3 * chunk> linear;
            colours_.LinearSrgb(colours, m, linear.data());
            for (std::size_t i = 0; i < m; ++i) {
                const LabColour lab = LabOfLinear(linear[3 * i], linear[3 * i + 1], linear[3 * i + 2]);
                e[i] = static_cast<std::uint16_t>(known + WeightOf(DeltaE2000(centre_, lab) - limit_, feather_));
            }
        });
        for (std::size_t k = 0; k < n; ++k) found[k] = static_cast<std::uint8_t>(entries[k] - known);
    });
}

ShownBoxWeights::ShownBoxWeights(const CentralColour& centre, const Thresholds& thresholds, int feather,
                                 ShownColours& colours, unsigned threads)
    : centre_(centre), thresholds_(thresholds), feather_(feather), colours_(colours)
{
    const MatrixShaper* shaper = colours_.Shaper();
    if (!shaper) return;
    const SrgbEncoder encoder;
    const SoftBox box = SoftBoxOf(centre_, thresholds_, feather_);
    const int centres[3] = {box.red, box.green, box.blue};
    const int widths[3] = {thresholds_.red, thresholds_.green, thresholds_.blue};
    blocks_.Classify(
        [&](TColor32 low, TColor32 high) {
            MatrixShaper::Triple lowest, highest;
            shaper->LinearBounds(low, high, lowest, highest);
            bool inside = true;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // The levels the block's colours show lie between these (the curve rises).
                const int from = encoder.Level(lowest[ch]), to = encoder.Level(highest[ch]);
                const int near = std::max(std::abs(from - centres[ch]), std::abs(to - centres[ch]));
                const bool straddles_centre = from <= centres[ch] && centres[ch] <= to;
                const int nearest =
                    straddles_centre ? 0 : std::min(std::abs(from - centres[ch]), std::abs(to - centres[ch]));
                if (nearest - widths[ch] > feather_) return std::uint8_t{0};
                inside = inside && near <= widths[ch];
            }
            return inside ? std::uint8_t{255} : BlockStates::open;
        },
        threads);
}

void ShownBoxWeights::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    const SoftBox box = SoftBoxOf(centre_, thresholds_, feather_);
    blocks_.Weights(stored, count, weights, [&](const TColor32* open, std::size_t n, std::uint8_t* found) {
        std::array<TColor32, chunk> shown;
        colours_.Srgb(open, n, shown.data());
        for (std::size_t k = 0; k < n; ++k) found[k] = static_cast<std::uint8_t>(SoftBoxWeight(shown[k], box));
    });
}

namespace {

// The 8-bit sRGB levels that a block's colours show lie between these, channel by channel.
struct ShownBox {
    std::array<int, 3> low, high;
};

ShownBox ShownBoxOf(const MatrixShaper& shaper, const SrgbEncoder& encoder, TColor32 low, TColor32 high)
{
    MatrixShaper::Triple lowest, highest;
    shaper.LinearBounds(low, high, lowest, highest);
    ShownBox box{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        box.low[ch] = encoder.Level(lowest[ch]);
        box.high[ch] = encoder.Level(highest[ch]);
    }
    return box;
}

// The hue (degrees) and saturation (per cent) of a colour whose largest channel is `top`, by the
// one expression that holds while it is: red's hues signed, -60 to 60, so that they never wrap
// round within a box. Each channel moves the hue one way only on either side of the other two
// crossing, and the hue is continuous there, so the corners of a box bound it.
struct HueAndSaturation {
    double hue, saturation;
};

HueAndSaturation HueOf(const std::array<int, 3>& rgb, std::size_t top)
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double max = rgb[top], delta = max - std::min({r, g, b});
    const double hue = top == 0   ? 60 * (g - b) / delta
                       : top == 1 ? 60 * (2 + (b - r) / delta)
                                  : 60 * (4 + (r - g) / delta);
    return {hue, 100 * delta / max};
}

// Degrees between two hues, round the circle.
double Apart(double one, double other)
{
    const double d = std::fmod(std::abs(one - other), 360.0);
    return std::min(d, 360 - d);
}

constexpr double degree_margin = 1e-6;

}  // namespace

ShownHueWeights::ShownHueWeights(const HueRange& range, int feather, ShownColours& colours, unsigned threads)
    : range_(range), feather_(feather), colours_(colours)
{
    const MatrixShaper* shaper = colours_.Shaper();
    if (!shaper) return;
    const SrgbEncoder encoder;
    blocks_.Classify(
        [&](TColor32 low, TColor32 high) {
            const ShownBox box = ShownBoxOf(*shaper, encoder, low, high);
            // Too grey throughout, whatever the order of the channels: the largest channel is at
            // least the largest low end, the difference at most the highest minus the lowest.
            const int top_low = std::max({box.low[0], box.low[1], box.low[2]});
            const int spread =
                std::max({box.high[0], box.high[1], box.high[2]}) - std::min({box.low[0], box.low[1], box.low[2]});
            if (top_low > 0 && range_.min_saturation - 100.0 * spread / top_low > feather_ + degree_margin)
                return std::uint8_t{0};
            // The largest channel must be the same over the whole box, and larger than the others.
            const std::size_t top =
                static_cast<std::size_t>(std::max_element(box.low.begin(), box.low.end()) - box.low.begin());
            for (std::size_t ch = 0; ch < 3; ++ch)
                if (ch != top && box.low[top] <= box.high[ch]) return BlockStates::open;
            double hue_low = 1e9, hue_high = -1e9, saturation_low = 1e9, saturation_high = -1e9;
            for (int corner = 0; corner < 8; ++corner) {
                const std::array<int, 3> rgb = {corner & 1 ? box.high[0] : box.low[0],
                                                corner & 2 ? box.high[1] : box.low[1],
                                                corner & 4 ? box.high[2] : box.low[2]};
                const HueAndSaturation hs = HueOf(rgb, top);
                hue_low = std::min(hue_low, hs.hue), hue_high = std::max(hue_high, hs.hue);
                saturation_low = std::min(saturation_low, hs.saturation);
                saturation_high = std::max(saturation_high, hs.saturation);
            }
            // The corners bound the hue (HueOf), over less than 120 degrees: far from the opposite
            // hue unless the centre is near it.
            const bool centre_inside = Apart((hue_low + hue_high) / 2, range_.hue) <= (hue_high - hue_low) / 2;
            const double nearest =
                centre_inside ? 0 : std::min(Apart(hue_low, range_.hue), Apart(hue_high, range_.hue));
            const double farthest = std::max(Apart(hue_low, range_.hue), Apart(hue_high, range_.hue));
            const bool opposite_inside = Apart((hue_low + hue_high) / 2, range_.hue + 180) <= (hue_high - hue_low) / 2;
            if (nearest - range_.width > feather_ + degree_margin ||
                range_.min_saturation - saturation_high > feather_ + degree_margin)
                return std::uint8_t{0};
            if (!opposite_inside && farthest < range_.width - degree_margin &&
                saturation_low > range_.min_saturation + degree_margin)
                return std::uint8_t{255};
            return BlockStates::open;
        },
        threads);
}

void ShownHueWeights::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    blocks_.Weights(stored, count, weights, [&](const TColor32* open, std::size_t n, std::uint8_t* found) {
        std::array<TColor32, chunk> shown;
        colours_.Srgb(open, n, shown.data());
        for (std::size_t k = 0; k < n; ++k)
            found[k] = static_cast<std::uint8_t>(feather_ == 0 ? (InHueRangeRule(shown[k], range_) ? 255 : 0)
                                                               : WeightOf(HueExcess(shown[k], range_), feather_));
    });
}
