/*
 * Writes the lines that explain one pixel, from a verdict that was reached elsewhere; nothing is
 * decided again here. ExplainPixel picks between a short form for a single box or hue range and a
 * list of all kept and excluded ranges followed by the sum that combines them. For each range,
 * ExplainRange calls the writer for its kind, which prints the measurements and collects the names
 * of the tests that failed. Those names then become the "excluded by" line, and the feather and
 * output weights follow.
 */
#include "tools/run/Explain.h"

#include "engine/selection/Feather.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

std::string ColourText(const CentralColour& colour)
{
    return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue);
}

std::string HueText(const HueRange& range)
{
    return std::to_string(range.hue) + "," + std::to_string(range.width);
}

namespace {

// A number with `decimals` decimals, none for a whole number.
std::string Fixed(double value, int decimals = 1)
{
    char text[32];
    // A whole number loses its decimals: 12.0 gives "12" and 12.34 gives "12.3", while 2.5 with
    // two decimals gives "2.50". Text longer than the buffer is cut, not overrun.
    std::snprintf(text, sizeof text, "%.*f", value == std::floor(value) ? 0 : decimals, value);
    return text;
}

void ExplainBox(std::ostringstream& out, const std::string& indent, const ColourBox& box, const RangeVerdict& verdict,
                std::vector<std::string>& excluded)
{
    // In the order of the verdict's channels, red, green, blue: the loop pairs the two by index.
    const struct {
        const char* name;
        std::int32_t centre;
        int threshold;
    } channels[] = {{"red", box.centre.red, box.thresholds.red},
                    {"green", box.centre.green, box.thresholds.green},
                    {"blue", box.centre.blue, box.thresholds.blue}};
    for (std::size_t i = 0; i < 3; ++i) {
        const ChannelStanding& standing = verdict.channels[i];
        out << indent << channels[i].name << " " << standing.value << ": distance " << standing.distance << " from "
            << channels[i].centre << ", threshold " << channels[i].threshold << ": ";
        // Zero counts as within, so a channel is named as a reason only when it is truly beyond.
        if (standing.beyond <= 0) {
            out << "within\n";
        } else {
            out << standing.beyond << " beyond\n";
            excluded.push_back(channels[i].name);
        }
    }
}

void ExplainHue(std::ostringstream& out, const std::string& indent, const HueRange& range, const HueStanding& standing,
                std::vector<std::string>& excluded)
{
    // A grey has no hue to measure, so the function leaves before the optional is read and says
    // nothing of saturation.
    if (!standing.hue) {
        out << indent << "hue: none, the pixel is a grey, and greys are never kept\n";
        excluded.push_back("being a grey");
        return;
    }
    out << indent << "hue " << Fixed(*standing.hue) << " degrees: distance " << Fixed(standing.distance) << " from "
        << range.hue << ", width " << range.width << ": ";
    // Hue and saturation are judged apart, so a pixel may fail both and have both named.
    if (standing.within_width) {
        out << "within\n";
    } else {
        out << Fixed(standing.beyond_width) << " beyond\n";
        excluded.push_back("hue");
    }
    out << indent << "saturation " << Fixed(standing.saturation) << " %, minimum " << range.min_saturation << ": ";
    if (standing.saturation_enough) {
        out << "enough\n";
    } else {
        out << Fixed(standing.short_of_saturation) << " points short\n";
        excluded.push_back("saturation");
    }
}

void ExplainDifference(std::ostringstream& out, const std::string& indent, const PerceptualRange& range,
                       const RangeVerdict& verdict, std::vector<std::string>& excluded)
{
    // The difference is read without a test: a verdict on a perceptual range must carry it. Two
    // decimals are shown, as for the limit, so that near misses can be told apart.
    out << indent << "difference (CIEDE2000) " << Fixed(*verdict.delta_e, 2) << " from " << ColourText(range.centre)
        << ", limit " << Fixed(range.limit, 2) << ": ";
    if (verdict.excess <= 0) {
        out << "within\n";
    } else {
        out << Fixed(verdict.excess, 2) << " beyond\n";
        excluded.push_back("difference");
    }
}

void ExplainExclusion(std::ostringstream& out, const std::string& indent, const std::vector<std::string>& excluded)
{
    if (excluded.empty()) {
        out << indent << "in range\n";
        return;
    }
    out << indent << "out of range, excluded by ";
    // The last name is joined by "and", those between by commas: "red", "red and blue", "red,
    // green and blue".
    for (std::size_t i = 0; i < excluded.size(); ++i)
        out << (i == 0 ? "" : i + 1 == excluded.size() ? " and " : ", ") << excluded[i];
    out << "\n";
}

void ExplainFeather(std::ostringstream& out, const std::string& indent, double excess, int feather)
{
    // A pixel within the range has full weight, and without a feather there is no soft edge to
    // explain.
    if (feather == 0 || excess <= 0) return;
    const int weight = WeightOf(excess, feather);
    out << indent << "feather " << feather << ": excess " << Fixed(excess) << ", weight ";
    // The divisor is feather + 1, so an excess equal to the feather still leaves some weight. With
    // feather 4, an excess of 2 reads "1 - 2/5 = 153 of 255", and at 5 the formula reaches 0.
    if (weight > 0)
        out << "1 - " << Fixed(excess) << "/" << feather + 1 << " = " << weight << " of 255\n";
    else
        out << "0, beyond the feather\n";
}

void ExplainOutput(std::ostringstream& out, int weight, int output_weight, const RegionFacts& region)
{
    // The optional has three states: no value means that seeds played no part, and the line is
    // left out.
    if (region.holds_seed) out << "  its region " << (*region.holds_seed ? "holds a seed" : "holds no seed") << "\n";
    out << "  output weight " << output_weight << " of 255";
    // A cause is named only when the final weight differs from that of the ranges; equal weights
    // give no sign of a change.
    if (output_weight != weight) out << " (set by " << region.changed_by << ")";
    out << "\n";
}

// One range's lines, and its excess.
double ExplainRange(std::ostringstream& out, const std::string& indent, const ColourRangeKind& range,
                    const RangeVerdict& verdict, int feather)
{
    std::vector<std::string> excluded;
    // The verdict must have been made for this same range, as its hue part is read without a test.
    // A further kind in the variant would need a branch here: std::get in the last one throws for
    // anything but a perceptual range.
    if (const auto* hue = std::get_if<HueRange>(&range))
        ExplainHue(out, indent, *hue, *verdict.hue, excluded);
    else if (const auto* box = std::get_if<ColourBox>(&range))
        ExplainBox(out, indent, *box, verdict, excluded);
    else
        ExplainDifference(out, indent, std::get<PerceptualRange>(range), verdict, excluded);
    ExplainExclusion(out, indent, excluded);
    ExplainFeather(out, indent, verdict.excess, feather);
    return verdict.excess;
}

std::string RangeName(const ColourRangeKind& range)
{
    if (const auto* hue = std::get_if<HueRange>(&range)) return "hue " + HueText(*hue);
    if (const auto* box = std::get_if<ColourBox>(&range)) return "colour " + ColourText(box->centre);
    return "colour " + ColourText(std::get<PerceptualRange>(range).centre);
}

}  // namespace

std::string ExplainPixel(const PixelVerdict& verdict, const RangeSelection& selection, int output_weight,
                         const RegionFacts& region)
{
    std::ostringstream out;
    // One box or hue range alone: its lines as they always were.
    if (selection.kept.size() == 1 && selection.excluded.empty() &&
        !std::holds_alternative<PerceptualRange>(selection.kept[0])) {
        ExplainRange(out, "  ", selection.kept[0], verdict.kept[0], selection.feather);
        ExplainOutput(out, verdict.weight, output_weight, region);
        return out.str();
    }
    // Ranges and verdicts are matched by index, so both lists must have the same order and length.
    // The details are indented deeper than the range's own line.
    const auto list = [&](const char* kind, const std::vector<ColourRangeKind>& ranges,
                          const std::vector<RangeVerdict>& verdicts) {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // This is the weight of the range by itself, before kept and excluded ranges are
            // combined.
            out << "  " << kind << " " << RangeName(ranges[i]) << ": weight " << verdicts[i].weight << "\n";
            ExplainRange(out, "    ", ranges[i], verdicts[i], selection.feather);
        }
    };
    list("kept", selection.kept, verdict.kept);
    list("excluded", selection.excluded, verdict.excluded);
    const auto decided = [](const std::optional<std::size_t>& deciding, const std::vector<ColourRangeKind>& ranges) {
        // No deciding range is a valid outcome, and the index is read only when there is one.
        return deciding ? RangeName(ranges[*deciding]) : std::string("no range");
    };
    out << "  kept by " << decided(verdict.deciding_kept, selection.kept) << " (weight " << verdict.kept_weight << ")";
    // Excluding scales the kept weight down instead of switching it off: kept 255 and excluded 51
    // give 255 x (255 - 51) / 255 = 204. Without excluded ranges the kept weight stands and no sum
    // is shown.
    if (!selection.excluded.empty()) {
        out << ", excluded by " << decided(verdict.deciding_excluded, selection.excluded) << " (weight "
            << verdict.excluded_weight << "): " << verdict.kept_weight << " x (255 - " << verdict.excluded_weight
            << ") / 255 = " << verdict.weight;
    }
    out << "\n";
    ExplainOutput(out, verdict.weight, output_weight, region);
    return out.str();
}
