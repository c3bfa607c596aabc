#include "tools/options/SelectionOptions.h"

#include "tools/options/ArgumentText.h"
#include "tools/options/UsageError.h"

#include <algorithm>
#include <limits>

namespace {

enum : int {
    hue_option = 512,
    min_saturation_option,
    feather_option,
    exclude_option,
    exclude_hue_option,
    delta_e_option,
    sample_option,
    connected_option,
    seed_option,
};

constexpr std::int64_t int32_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();

// The text before the slash, and after it when there is one.
std::pair<std::string_view, std::optional<std::string_view>> SplitAtSlash(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return {text, std::nullopt};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

PickedPixel PointOf(const std::vector<std::int64_t>& numbers)
{
    return {static_cast<std::int32_t>(numbers[0]), static_cast<std::int32_t>(numbers[1])};
}

bool IsColour(const GivenRange& range)
{
    return !std::holds_alternative<HueRange>(range);
}

OwnLimits* OwnLimitsOf(GivenRange& range)
{
    if (auto* colour = std::get_if<GivenColour>(&range)) return &colour->own;
    if (auto* pick = std::get_if<GivenPick>(&range)) return &pick->own;
    if (auto* sample = std::get_if<GivenSample>(&range)) return &sample->own;
    return nullptr;
}

}  // namespace

const std::vector<SelectionOption>& SelectionOptionList()
{
    static const std::vector<SelectionOption> list = {
        {"colour", true, 'c'},
        {"color", true, 'c'},
        {"thresholds", true, 't'},
        {"pick", true, 'p'},
        {"hue", true, hue_option},
        {"min-saturation", true, min_saturation_option},
        {"feather", true, feather_option},
        {"exclude", true, exclude_option},
        {"exclude-hue", true, exclude_hue_option},
        {"delta-e", true, delta_e_option},
        {"sample", true, sample_option},
        {"connected", false, connected_option},
        {"seed", true, seed_option},
    };
    return list;
}

bool SelectionParser::Take(int code, const char* value)
{
    switch (code) {
    case 'c':
        AddColour("--colour", value, false);
        return true;
    case exclude_option:
        AddColour("--exclude", value, true);
        return true;
    case hue_option:
        AddHue("--hue", value, false);
        return true;
    case exclude_hue_option:
        AddHue("--exclude-hue", value, true);
        return true;
    case 't': {
        auto v = ParseNumbers("--thresholds", value, 0, 255);
        if (v.size() == 1) v.assign(3, v[0]);
        if (v.size() != 3) throw UsageError("--thresholds takes R,G,B or one value for all three");
        options_.thresholds = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
        thresholds_given_ = true;
        return true;
    }
    case 'p': {
        const auto [point, slash] = SplitAtSlash(value);
        const auto v = ParseNumbers("--pick", point, 0, int32_high);
        if (v.size() != 2 && v.size() != 3) throw UsageError("--pick takes X,Y or X,Y,R");
        if (v.size() == 3 && v[2] > 65535)
            throw UsageError("--pick: radius " + std::to_string(v[2]) + " is outside 0..65535");
        options_.kept.push_back(GivenPick{PointOf(v), v.size() == 3 ? static_cast<std::int32_t>(v[2]) : 0, {}});
        if (slash) slashed_.push_back({"--pick", false, options_.kept.size() - 1, std::string(*slash)});
        return true;
    }
    case sample_option: {
        const auto [corners, slash] = SplitAtSlash(value);
        const auto v = ParseCount("--sample", corners, 4, 0, int32_high, "X0,Y0,X1,Y1");
        if (v[2] <= v[0] || v[3] <= v[1]) {
            throw UsageError("--sample: " + std::string(corners) +
                             " holds no pixel: X1 and Y1 lie beyond the area, above X0 and Y0");
        }
        const PixelArea area{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                             static_cast<std::int32_t>(v[2] - 1), static_cast<std::int32_t>(v[3] - 1)};
        options_.kept.push_back(GivenSample{area, {}});
        if (slash) slashed_.push_back({"--sample", false, options_.kept.size() - 1, std::string(*slash)});
        return true;
    }
    case min_saturation_option:
        min_saturation_ = static_cast<int>(ParseCount("--min-saturation", value, 1, 0, 100, "a number")[0]);
        return true;
    case feather_option:
        options_.feather = static_cast<int>(ParseCount("--feather", value, 1, 0, 255, "a number")[0]);
        return true;
    case delta_e_option:
        options_.delta_e = ParseDecimal("--delta-e", value, 0, 200, "");
        return true;
    case connected_option:
        options_.connected = true;
        return true;
    case seed_option:
        options_.seeds.push_back(PointOf(ParseCount("--seed", value, 2, 0, int32_high, "X,Y")));
        return true;
    default:
        return false;
    }
}

void SelectionParser::AddColour(const std::string& option, const char* value, bool excluded)
{
    const auto [colour, slash] = SplitAtSlash(value);
    GivenColour given;
    if (!colour.empty() && colour[0] == '#') {
        const auto hex = ParseHexColour(colour);
        if (!hex) throw UsageError(option + ": '" + std::string(colour) + "' is not #rrggbb");
        given.centre = *hex;
    } else {
        const auto v = ParseCount(option, colour, 3, int32_low, int32_high, "R,G,B");
        given.centre = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                        static_cast<std::int32_t>(v[2])};
    }
    auto& ranges = excluded ? options_.excluded : options_.kept;
    ranges.push_back(given);
    if (slash) slashed_.push_back({option, excluded, ranges.size() - 1, std::string(*slash)});
}

void SelectionParser::AddHue(const std::string& option, const char* value, bool excluded)
{
    const auto v = ParseNumbers(option, value, 0, 359);
    if (v.size() > 2) throw UsageError(option + " takes H or H,W");
    if (v.size() == 2 && v[1] > 180)
        throw UsageError(option + ": width " + std::to_string(v[1]) + " is outside 0..180");
    HueRange range;
    range.hue = static_cast<int>(v[0]);
    if (v.size() == 2) range.width = static_cast<int>(v[1]);
    (excluded ? options_.excluded : options_.kept).push_back(range);
}

// What follows a slash: a limit of difference with --delta-e, else thresholds.
void SelectionParser::ReadOwnLimits()
{
    for (const Slashed& slashed : slashed_) {
        OwnLimits& own = *OwnLimitsOf((slashed.excluded ? options_.excluded : options_.kept)[slashed.index]);
        if (options_.delta_e) {
            own.limit = ParseDecimal(slashed.option, slashed.text, 0, 200, "limit");
            continue;
        }
        auto v = ParseNumbers(slashed.option, slashed.text, 0, 255);
        if (v.size() == 1) v.assign(3, v[0]);
        if (v.size() != 3)
            throw UsageError(slashed.option + " takes thresholds R,G,B or one for all three after the slash");
        own.thresholds = Thresholds{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
    }
}

SelectionOptions SelectionParser::Finish()
{
    SelectionOptions& o = options_;
    auto& kept = o.kept;
    o.chosen = !kept.empty();
    if (kept.empty()) kept.push_back(GivenColour{});  // the window's empty boxes: black
    const auto count_kept = [&](auto which) {
        return std::count_if(kept.begin(), kept.end(), [&](const GivenRange& r) { return which(r); });
    };
    const auto hues = count_kept([](const GivenRange& r) { return std::holds_alternative<HueRange>(r); });
    const auto picks = count_kept([](const GivenRange& r) { return std::holds_alternative<GivenPick>(r); });

    if (min_saturation_) {
        bool any = false;
        for (auto* ranges : {&o.kept, &o.excluded})
            for (GivenRange& range : *ranges)
                if (auto* hue = std::get_if<HueRange>(&range)) hue->min_saturation = *min_saturation_, any = true;
        if (!any) throw UsageError("--min-saturation needs --hue");
    }
    // With --hue, --pick takes the hue of its pixel, with the width of the one --hue range.
    if (picks > 0 && hues > 0) {
        if (hues > 1) throw UsageError("--pick takes its hue for the one --hue range: give --hue once with --pick");
        const auto hue = std::find_if(kept.begin(), kept.end(), [](const GivenRange& r) { return !IsColour(r); });
        o.picked_hue = std::get<HueRange>(*hue);
        kept.erase(hue);
        if (o.delta_e) throw UsageError("--delta-e cannot measure the hue that --pick takes with --hue");
    }
    const auto is_colour = [&](const GivenRange& r) {
        return IsColour(r) && !(o.picked_hue && std::holds_alternative<GivenPick>(r));
    };
    const bool any_colour = std::any_of(kept.begin(), kept.end(), is_colour) ||
                            std::any_of(o.excluded.begin(), o.excluded.end(), is_colour);
    if (o.delta_e && !any_colour)
        throw UsageError("--delta-e measures from colours (--colour, --pick, --sample, --exclude): --hue keeps by hue");
    if (thresholds_given_ && o.delta_e)
        throw UsageError("--thresholds and --delta-e are alternatives: give thresholds, or a limit of difference");
    if (thresholds_given_ && !any_colour && (hues > 0 || o.picked_hue))
        throw UsageError("--thresholds and --hue are alternatives: give a colour and thresholds, or a hue range");
    ReadOwnLimits();
    if (o.delta_e) {
        for (auto* ranges : {&o.kept, &o.excluded})
            for (const GivenRange& range : *ranges)
                if (const auto* colour = std::get_if<GivenColour>(&range)) {
                    const CentralColour& c = colour->centre;
                    if (std::min({c.red, c.green, c.blue}) < 0 || std::max({c.red, c.green, c.blue}) > 255) {
                        throw UsageError(std::string(ranges == &o.kept ? "--colour" : "--exclude") +
                                         ": with --delta-e each channel of " + std::to_string(c.red) + "," +
                                         std::to_string(c.green) + "," + std::to_string(c.blue) + " lies in 0..255");
                    }
                }
    }

    if (!o.seeds.empty() && !o.connected) throw UsageError("--seed needs --connected");
    if (o.connected) {
        std::vector<PickedPixel> seeds;
        for (const GivenRange& range : kept)
            if (const auto* pick = std::get_if<GivenPick>(&range)) seeds.push_back(pick->at);
        o.seeds.insert(o.seeds.begin(), seeds.begin(), seeds.end());
        if (o.seeds.empty()) throw UsageError("--connected needs a seed: give --pick or --seed");
    }
    return std::move(o);
}
