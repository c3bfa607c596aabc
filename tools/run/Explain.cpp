#include "tools/run/Explain.h"

#include "engine/selection/Feather.h"
#include "engine/selection/OneRange.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    std::snprintf(text, sizeof text, "%.*f", value == std::floor(value) ? 0 : decimals, value);
    return text;
}

void ExplainBox(std::ostringstream& out, const std::string& indent, TColor32 c, const ColourBox& box,
                std::vector<std::string>& excluded)
{
    const struct {
        const char* name;
        int value;
        std::int32_t centre;
        int threshold;
    } channels[] = {{"red", RedOf32(c), box.centre.red, box.thresholds.red},
                    {"green", GreenOf32(c), box.centre.green, box.thresholds.green},
                    {"blue", BlueOf32(c), box.centre.blue, box.thresholds.blue}};
    for (const auto& channel : channels) {
        const std::int64_t distance = std::llabs(static_cast<long long>(channel.value) - channel.centre);
        out << indent << channel.name << " " << channel.value << ": distance " << distance << " from " << channel.centre
            << ", threshold " << channel.threshold << ": ";
        if (distance <= channel.threshold) {
            out << "within\n";
        } else {
            out << (distance - channel.threshold) << " beyond\n";
            excluded.push_back(channel.name);
        }
    }
}

void ExplainHue(std::ostringstream& out, const std::string& indent, TColor32 c, const HueRange& range,
                std::vector<std::string>& excluded)
{
    const std::optional<double> hue = HueOf(c);
    if (!hue) {
        out << indent << "hue: none, the pixel is a grey, and greys are never kept\n";
        excluded.push_back("being a grey");
        return;
    }
    const double distance = HueDistance(*hue, range.hue);
    out << indent << "hue " << Fixed(*hue) << " degrees: distance " << Fixed(distance) << " from " << range.hue
        << ", width " << range.width << ": ";
    if (HueWithinWidth(c, range)) {
        out << "within\n";
    } else {
        out << Fixed(distance - range.width) << " beyond\n";
        excluded.push_back("hue");
    }
    const double saturation = SaturationOf(c);
    out << indent << "saturation " << Fixed(saturation) << " %, minimum " << range.min_saturation << ": ";
    if (SaturationEnough(c, range)) {
        out << "enough\n";
    } else {
        out << Fixed(range.min_saturation - saturation) << " points short\n";
        excluded.push_back("saturation");
    }
}

void ExplainDifference(std::ostringstream& out, const std::string& indent, const PerceptualRange& range,
                       const RangeVerdict& verdict, std::vector<std::string>& excluded)
{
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
    for (std::size_t i = 0; i < excluded.size(); ++i)
        out << (i == 0 ? "" : i + 1 == excluded.size() ? " and " : ", ") << excluded[i];
    out << "\n";
}

void ExplainFeather(std::ostringstream& out, const std::string& indent, double excess, int feather)
{
    if (feather == 0 || excess <= 0) return;
    const int weight = WeightOf(excess, feather);
    out << indent << "feather " << feather << ": excess " << Fixed(excess) << ", weight ";
    if (weight > 0)
        out << "1 - " << Fixed(excess) << "/" << feather + 1 << " = " << weight << " of 255\n";
    else
        out << "0, beyond the feather\n";
}

void ExplainOutput(std::ostringstream& out, int weight, int output_weight, const RegionFacts& region)
{
    if (region.holds_seed) out << "  its region " << (*region.holds_seed ? "holds a seed" : "holds no seed") << "\n";
    out << "  output weight " << output_weight << " of 255";
    if (output_weight != weight) out << " (set by " << region.changed_by << ")";
    out << "\n";
}

// One range's lines, and its excess.
double ExplainRange(std::ostringstream& out, const std::string& indent, TColor32 c, const ColourRangeKind& range,
                    const RangeVerdict& verdict, int feather)
{
    std::vector<std::string> excluded;
    if (const auto* hue = std::get_if<HueRange>(&range))
        ExplainHue(out, indent, c, *hue, excluded);
    else if (const auto* box = std::get_if<ColourBox>(&range))
        ExplainBox(out, indent, c, *box, excluded);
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

std::string ExplainPixel(TColor32 c, const RangeSelection& selection, SelectionScanner& scanner, int output_weight,
                         const RegionFacts& region)
{
    const PixelVerdict verdict = scanner.Explain(c);
    std::ostringstream out;
    // One box or hue range alone: its lines as they always were.
    if (selection.kept.size() == 1 && selection.excluded.empty() &&
        !std::holds_alternative<PerceptualRange>(selection.kept[0])) {
        ExplainRange(out, "  ", c, selection.kept[0], verdict.kept[0], selection.feather);
        ExplainOutput(out, verdict.weight, output_weight, region);
        return out.str();
    }
    const auto list = [&](const char* kind, const std::vector<ColourRangeKind>& ranges,
                          const std::vector<RangeVerdict>& verdicts) {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            out << "  " << kind << " " << RangeName(ranges[i]) << ": weight " << verdicts[i].weight << "\n";
            ExplainRange(out, "    ", c, ranges[i], verdicts[i], selection.feather);
        }
    };
    list("kept", selection.kept, verdict.kept);
    list("excluded", selection.excluded, verdict.excluded);
    const auto decided = [](const std::optional<std::size_t>& deciding, const std::vector<ColourRangeKind>& ranges) {
        return deciding ? RangeName(ranges[*deciding]) : std::string("no range");
    };
    out << "  kept by " << decided(verdict.deciding_kept, selection.kept) << " (weight " << verdict.kept_weight << ")";
    if (!selection.excluded.empty()) {
        out << ", excluded by " << decided(verdict.deciding_excluded, selection.excluded) << " (weight "
            << verdict.excluded_weight << "): " << verdict.kept_weight << " x (255 - " << verdict.excluded_weight
            << ") / 255 = " << verdict.weight;
    }
    out << "\n";
    ExplainOutput(out, verdict.weight, output_weight, region);
    return out.str();
}
