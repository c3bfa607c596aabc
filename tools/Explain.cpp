/*
 * Puts into words how one pixel stands against the selection, and writes colours and hues as
 * option values. ExplainPixel uses the hue test if the selection has a hue range, else the colour
 * box; the helper writes its lines to a shared stream and collects the names of the failed tests.
 * That list gives the verdict, and the weights follow, taken from Excess and WeightOf rather than
 * from the printed distances.
 */
#include "tools/Explain.h"

#include "engine/Feather.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

std::string ColourText(const CentralColour& colour)
{
    return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue);
}

// The minimum saturation is left out because --hue takes no more than H,W; it has to be given
// again by --min-saturation.
std::string HueText(const HueRange& range)
{
    return std::to_string(range.hue) + "," + std::to_string(range.width);
}

namespace {

// One decimal, none for a whole number (the excesses of the colour box).
std::string Fixed(double value)
{
    char text[32];
    // Wholeness is tested before rounding: 15 prints as "15", 14.96 as "15.0".
    std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f" : "%.1f", value);
    return text;
}

void ExplainBox(std::ostringstream& out, TColor32 c, const Selection& selection, std::vector<std::string>& excluded)
{
    const struct {
        const char* name;
        int value;
        std::int32_t centre;
        int threshold;
    } channels[] = {{"red", RedOf32(c), selection.centre.red, selection.thresholds.red},
                    {"green", GreenOf32(c), selection.centre.green, selection.thresholds.green},
                    {"blue", BlueOf32(c), selection.centre.blue, selection.thresholds.blue}};
    for (const auto& channel : channels) {
        // Widened before subtracting, as a centre near the int32 limits would overflow. Value 250,
        // centre 200 and threshold 40 give distance 50, "10 beyond"; a distance of exactly 40 is
        // within.
        const std::int64_t distance = std::llabs(static_cast<long long>(channel.value) - channel.centre);
        out << "  " << channel.name << " " << channel.value << ": distance " << distance << " from " << channel.centre
            << ", threshold " << channel.threshold << ": ";
        if (distance <= channel.threshold) {
            out << "within\n";
        } else {
            out << (distance - channel.threshold) << " beyond\n";
            excluded.push_back(channel.name);
        }
    }
}

void ExplainHue(std::ostringstream& out, TColor32 c, const HueRange& range, std::vector<std::string>& excluded)
{
    const std::optional<double> hue = HueOf(c);
    // Without a hue there is no distance to give, and the saturation line is left out too.
    if (!hue) {
        out << "  hue: none, the pixel is a grey, and greys are never kept\n";
        excluded.push_back("being a grey");
        return;
    }
    const double distance = HueDistance(*hue, range.hue);
    out << "  hue " << Fixed(*hue) << " degrees: distance " << Fixed(distance) << " from " << range.hue << ", width "
        << range.width << ": ";
    // The verdict comes from the shared test, not from the rounded text, so "0.0 beyond" can
    // appear for a tiny excess.
    if (HueWithinWidth(c, range)) {
        out << "within\n";
    } else {
        out << Fixed(distance - range.width) << " beyond\n";
        excluded.push_back("hue");
    }
    const double saturation = SaturationOf(c);
    out << "  saturation " << Fixed(saturation) << " %, minimum " << range.min_saturation << ": ";
    if (SaturationEnough(c, range)) {
        out << "enough\n";
    } else {
        out << Fixed(range.min_saturation - saturation) << " points short\n";
        excluded.push_back("saturation");
    }
}

}  // namespace

std::string ExplainPixel(TColor32 c, const Selection& selection, int output_weight)
{
    std::ostringstream out;
    std::vector<std::string> excluded;
    if (selection.hue)
        ExplainHue(out, c, *selection.hue, excluded);
    else
        ExplainBox(out, c, selection, excluded);
    if (excluded.empty()) {
        out << "  in range\n";
    } else {
        out << "  out of range, excluded by ";
        // Gives "red", "red and blue" or "red, green and blue".
        for (std::size_t i = 0; i < excluded.size(); ++i)
            out << (i == 0 ? "" : i + 1 == excluded.size() ? " and " : ", ") << excluded[i];
        out << "\n";
    }
    const double excess = Excess(c, selection);
    const int weight = WeightOf(excess, selection.feather);
    if (selection.feather > 0 && excess > 0) {
        out << "  feather " << selection.feather << ": excess " << Fixed(excess) << ", weight ";
        // Feather 4 and excess 1 print "1 - 1/5", which is 204 of 255. Dividing by the feather
        // plus one leaves a share of 1/5 even at excess 4.
        if (weight > 0)
            out << "1 - " << Fixed(excess) << "/" << selection.feather + 1 << " = " << weight << " of 255\n";
        else
            out << "0, beyond the feather\n";
    }
    out << "  output weight " << output_weight << " of 255";
    // `weight` rests on this pixel's colour alone, so a different level in the mask is put down to
    // the clean-up.
    if (output_weight != weight) out << " (set by the clean-up of --filter)";
    out << "\n";
    return out.str();
}
