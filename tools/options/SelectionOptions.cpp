/*
 * Gathers the switches that choose pixels, then settles them against each other. The Add methods
 * check a value on its own and append ranges to ranges_ in the order given, with the switch's name
 * and text kept for later messages; seeds and single settings go to options_. Whatever depends on
 * another switch waits for Finish, since switches may come in any order: there a hue is handed to
 * --keep or --pick, clashes are refused, the parts after slashes are read, and the ranges are
 * split into kept and excluded. Finish moves the result out, so it is called once, after the last
 * switch.
 */
#include "tools/options/SelectionOptions.h"

#include "tools/options/ArgumentText.h"
#include "tools/options/UsageError.h"

#include <algorithm>
#include <limits>

namespace {

// Held in 64 bits, like the parsed numbers, so that a value is compared before it is narrowed:
// 2147483648 is out of range and does not wrap to a negative channel.
constexpr std::int64_t int32_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();

// The text before the slash, and after it when there is one.
std::pair<std::string_view, std::optional<std::string_view>> SplitAtSlash(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return {text, std::nullopt};
    // Only the first slash splits. "1,2,3/" gives an empty second part, which is not the same as
    // none: it is still read as a limit later.
    return {text.substr(0, slash), text.substr(slash + 1)};
}

bool IsColour(const GivenRange& range)
{
    return !std::holds_alternative<HueRange>(range);  // a --keep, too, may become a colour
}

bool IsKeep(const auto& read)
{
    return std::holds_alternative<GivenKeep>(read.range);
}

// Null for a hue range and for --keep, which have no limits of their own. Their Add methods pass
// no slash, and ReadOwnLimits relies on that when it dereferences the result.
OwnLimits* OwnLimitsOf(GivenRange& range)
{
    if (auto* colour = std::get_if<GivenColour>(&range)) return &colour->own;
    if (auto* pick = std::get_if<GivenPick>(&range)) return &pick->own;
    if (auto* sample = std::get_if<GivenSample>(&range)) return &sample->own;
    return nullptr;
}

// Shared by --thresholds and by the part after a slash; form is the wording of the message for
// each. Two values, as in 10,20, are refused.
Thresholds ReadThresholds(const std::string& option, std::string_view text, const char* form)
{
    auto v = ParseNumbers(option, text, 0, 255);
    if (v.size() == 1) v.assign(3, v[0]);
    if (v.size() != 3) throw UsageError(option + " takes " + form);
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
}

}  // namespace

// Needs at least two coordinates, which its callers check first. One given in per cent leaves its
// pixels at 0, so per_cent has to be looked at before the pixel number. The casts lose nothing, as
// the callers parse with int32_high as the limit.
PickedPixel PointOf(const std::vector<GivenCoordinate>& coordinates)
{
    return {static_cast<std::int32_t>(coordinates[0].pixels), static_cast<std::int32_t>(coordinates[1].pixels),
            coordinates[0].per_cent, coordinates[1].per_cent};
}

PickedPixel ParsePoint(const std::string& option, std::string_view text)
{
    const auto v = ParseCoordinates(option, text, int32_high, 2);
    if (v.size() != 2) throw UsageError(option + " takes X,Y");
    return PointOf(v);
}

void SelectionParser::AddRange(GivenRange range, bool excluded, const std::string& option, std::string_view value,
                               std::optional<std::string_view> slash)
{
    // The texts are copied into strings because they are needed again in Finish: the slash part to
    // be read, the option and value for messages.
    ranges_.push_back({std::move(range), excluded, option, std::string(value),
                       slash ? std::optional<std::string>(*slash) : std::nullopt});
}

void SelectionParser::AddColour(const std::string& option, std::string_view value, bool excluded)
{
    const auto [colour, slash] = SplitAtSlash(value);
    GivenColour given;
    // The slash is already cut off, so #ff0000/10 works too. The test for empty text must come
    // first, as colour[0] needs a character.
    if (!colour.empty() && colour[0] == '#') {
        const auto hex = ParseHexColour(colour);
        if (!hex) throw UsageError(option + ": '" + Printable(colour) + "' is not #rrggbb");
        given.centre = *hex;
    } else {
        const auto v = ParseCount(option, colour, 3, int32_low, int32_high, "R,G,B");
        given.centre = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                        static_cast<std::int32_t>(v[2])};
    }
    AddRange(given, excluded, option, value, slash);
}

void SelectionParser::AddHue(const std::string& option, std::string_view value, bool excluded)
{
    constexpr std::string_view picked = "picked";
    // The word has to end there or go on with a comma, so "pickedx" is read as a number and not
    // taken for it. --exclude-hue has no picked form.
    const bool hue_picked =
        !excluded && value.starts_with(picked) && (value.size() == picked.size() || value[picked.size()] == ',');
    // For a picked hue the 0 only fills the place; hue_picked, set below, tells it from a typed 0.
    std::vector<std::int64_t> v{0};
    if (!hue_picked) v = ParseNumbers(option, value, 0, 359);
    // "picked,20" skips the word and its comma and appends 20, which gives {0, 20}, the same shape
    // as a typed hue with its width.
    if (hue_picked && value.size() > picked.size())
        v.push_back(ParseCount(option, value.substr(picked.size() + 1), 1, 0, 359, "picked,W")[0]);
    if (v.size() > 2) throw UsageError(option + " takes H or H,W");
    // Both numbers were read with the hue's limit of 359, so the width needs a check of its own:
    // 120,200 gets this far and is refused.
    if (v.size() == 2 && v[1] > 180)
        throw UsageError(option + ": width " + std::to_string(v[1]) + " is outside 0..180");
    HueRange range;
    range.hue = static_cast<int>(v[0]);
    if (v.size() == 2) range.width = static_cast<int>(v[1]);
    AddRange(range, excluded, option, value, std::nullopt);
    ranges_.back().hue_picked = hue_picked;
}

void SelectionParser::AddPick(const std::string& option, std::string_view value)
{
    const auto [point, slash] = SplitAtSlash(value);
    const auto v = ParseCoordinates(option, point, int32_high, 2);
    if (v.size() != 2 && v.size() != 3) throw UsageError(option + " takes X,Y or X,Y,R");
    // The three numbers were parsed with one common limit, so the radius gets its tighter one
    // here. It cannot be in per cent, since only the first two coordinates may be.
    if (v.size() == 3 && v[2].pixels > 65535)
        throw UsageError(option + ": radius " + std::to_string(v[2].pixels) + " is outside 0..65535");
    AddRange(GivenPick{PointOf(v), v.size() == 3 ? static_cast<std::int32_t>(v[2].pixels) : 0, {}}, false, option,
             value, slash);
}

void SelectionParser::AddSample(const std::string& option, std::string_view value)
{
    const auto [corners, slash] = SplitAtSlash(value);
    const auto v = ParseCoordinates(option, corners, int32_high, 4);
    if (v.size() != 4) throw UsageError(option + " takes X0,Y0,X1,Y1");
    // A corner in per cent has no pixel number yet, so the order of the corners is checked only
    // when all four are in pixels. The test asks whether a percentage was given, not its value: 0%
    // counts as one.
    const bool in_pixels = std::none_of(v.begin(), v.end(), [](const GivenCoordinate& c) { return c.per_cent; });
    if (in_pixels && (v[2].pixels <= v[0].pixels || v[3].pixels <= v[1].pixels)) {
        throw UsageError(option + ": " + Printable(corners) +
                         " holds no pixel: X1 and Y1 lie beyond the area, above X0 and Y0");
    }
    GivenSample sample;
    // The area is stored with its last column and row included, hence the -1: 10,20,14,22 becomes
    // 10,20,13,21, which is 4 by 2 pixels. For a corner in per cent these numbers are only
    // fillers, and edge_per_cent holds what was given.
    sample.area = {static_cast<std::int32_t>(v[0].pixels), static_cast<std::int32_t>(v[1].pixels),
                   static_cast<std::int32_t>(v[2].pixels - 1), static_cast<std::int32_t>(v[3].pixels - 1)};
    for (std::size_t k = 0; k < 4; ++k) sample.edge_per_cent[k] = v[k].per_cent;
    AddRange(sample, false, option, value, slash);
}

void SelectionParser::AddSeed(const std::string& option, std::string_view value)
{
    // Whether --connected goes with it is left to Finish, as that switch may still follow.
    options_.seeds.push_back(ParsePoint(option, value));
}

void SelectionParser::AddKeep(const std::string& option, std::string_view value)
{
    AddRange(GivenKeep{ParsePoint(option, value)}, false, option, value, std::nullopt);
}

void SelectionParser::SetThresholds(const std::string& option, std::string_view value)
{
    options_.thresholds = ReadThresholds(option, value, "R,G,B or one value for all three");
    options_.thresholds_given = true;
}

// Hands the saturation to the hue ranges, excluded ones too, and to the settings of --keep. One
// --keep or one hue range of either kind is enough for the switch to make sense; with neither it
// is refused.
void SelectionParser::ApplyMinSaturation()
{
    if (!min_saturation_) return;
    options_.keep.min_saturation = min_saturation_;
    bool any = std::any_of(ranges_.begin(), ranges_.end(), [](const ReadRange& read) { return IsKeep(read); });
    for (ReadRange& read : ranges_)
        if (auto* hue = std::get_if<HueRange>(&read.range)) hue->min_saturation = *min_saturation_, any = true;
    if (!any) throw UsageError("--min-saturation needs --hue");
}

// With --keep, the one kept --hue sets the hue of every object instead of the one chosen.
void SelectionParser::TakeHueForKeeps()
{
    if (std::none_of(ranges_.begin(), ranges_.end(), [](const ReadRange& read) { return IsKeep(read); })) return;
    const auto is_hue = [](const ReadRange& read) {
        return !read.excluded && !read.hue_picked && std::holds_alternative<HueRange>(read.range);
    };
    // Excluded hues stay ranges of their own beside --keep, and a picked hue belongs to --pick, so
    // neither is counted.
    const auto hues = std::count_if(ranges_.begin(), ranges_.end(), is_hue);
    if (hues == 0) return;
    if (hues > 1) throw UsageError("--keep takes the one --hue for its objects: give --hue once with --keep");
    const auto hue = std::find_if(ranges_.begin(), ranges_.end(), is_hue);
    // Copied before the erase destroys it. Once it is out of ranges_, RefuseHueBesidePick no
    // longer sees this hue, so it does not clash with a --pick.
    options_.keep.hue = std::get<HueRange>(hue->range);
    ranges_.erase(hue);
}

// With --hue picked, --pick takes the hue of its pixel, with that range's width. A hue typed
// beside a pick would be dropped for the picked one, so the two together are refused.
void SelectionParser::TakeHueForPicks()
{
    const auto first = [&](auto&& test) { return std::find_if(ranges_.begin(), ranges_.end(), test); };
    const auto pick = first([](const ReadRange& read) { return std::holds_alternative<GivenPick>(read.range); });
    const auto hues =
        std::count_if(ranges_.begin(), ranges_.end(), [](const ReadRange& read) { return read.hue_picked; });
    if (hues == 0) return;
    if (pick == ranges_.end()) throw UsageError("--hue picked takes the hue of a --pick pixel: give --pick");
    if (hues > 1) throw UsageError("--pick takes its hue for the one --hue picked: give it once");
    const auto hue = first([](const ReadRange& read) { return read.hue_picked; });
    options_.picked_hue = std::get<HueRange>(hue->range);
    // The erase invalidates iterators from this place on, possibly pick as well, so pick is not
    // used below.
    ranges_.erase(hue);
    if (options_.delta_e) throw UsageError("--delta-e cannot measure the hue that --pick takes with --hue");
    for (const ReadRange& read : ranges_) {
        if (std::holds_alternative<GivenPick>(read.range) && read.slash) {
            throw UsageError(read.option + ": '" + Printable(read.value) +
                             "' takes its hue for --hue, and a hue has nothing after a slash");
        }
    }
}

// A hue typed beside a pick: the pick would set the hue, so one of the two would be lost.
void SelectionParser::RefuseHueBesidePick() const
{
    if (options_.picked_hue) return;
    const auto pick = std::find_if(ranges_.begin(), ranges_.end(),
                                   [](const ReadRange& read) { return std::holds_alternative<GivenPick>(read.range); });
    // Whatever is not a colour holds a HueRange, which is what makes the std::get below valid.
    const auto hue = std::find_if(ranges_.begin(), ranges_.end(),
                                  [](const ReadRange& read) { return !read.excluded && !IsColour(read.range); });
    if (pick == ranges_.end() || hue == ranges_.end()) return;
    const HueRange& range = std::get<HueRange>(hue->range);
    // For --hue 120,30 beside --pick 5,6 the advice reads "--hue picked,30", so the width that was
    // typed is kept.
    throw UsageError(hue->option + " " + Printable(hue->value) + " and " + pick->option + " " + Printable(pick->value) +
                     " both set a hue: give " + hue->option + " picked," + std::to_string(range.width) +
                     " for the picked pixel's hue, or a colour range without " + hue->option);
}

void SelectionParser::CheckLimitsAgree() const
{
    const SelectionOptions& o = options_;
    // Excluded colours and --keep count as well, as limits apply to them too; a pick that takes a
    // hue does not. So --hue 120 --delta-e 5 is refused, but passes once --exclude 0,0,0 is added.
    const bool any_colour = std::any_of(ranges_.begin(), ranges_.end(), [&](const ReadRange& read) {
        return IsColour(read.range) && !(o.picked_hue && std::holds_alternative<GivenPick>(read.range));
    });
    const bool any_hue = o.picked_hue || std::any_of(ranges_.begin(), ranges_.end(), [](const ReadRange& read) {
                             return !read.excluded && !IsColour(read.range);
                         });
    if (o.delta_e && !any_colour)
        throw UsageError("--delta-e measures from colours (--colour, --pick, --sample, --exclude): --hue keeps by hue");
    if (options_.thresholds_given && o.delta_e)
        throw UsageError("--thresholds and --delta-e are alternatives: give thresholds, or a limit of difference");
    if (options_.thresholds_given && !any_colour && any_hue)
        throw UsageError("--thresholds and --hue are alternatives: give a colour and thresholds, or a hue range");
}

// What follows a slash: a limit of difference with --delta-e, else thresholds.
void SelectionParser::ReadOwnLimits()
{
    // Read only now because the same text means two things: 10,20,30/5 is a difference of 5 when
    // --delta-e stands anywhere on the command line, and thresholds without it.
    for (ReadRange& read : ranges_) {
        if (!read.slash) continue;
        OwnLimits& own = *OwnLimitsOf(read.range);
        if (options_.delta_e) {
            own.limit = ParseDecimal(read.option, *read.slash, 0, 200, "limit");
        } else {
            own.thresholds =
                ReadThresholds(read.option, *read.slash, "thresholds R,G,B or one for all three after the slash");
        }
    }
}

SelectionOptions SelectionParser::Finish()
{
    SelectionOptions& o = options_;
    o.chosen = std::any_of(ranges_.begin(), ranges_.end(), [](const ReadRange& read) { return !read.excluded; });
    // Added before the checks, so that --thresholds or --delta-e alone has a colour to apply to.
    // chosen is set first and stays false, which records that this range was not asked for.
    // Exclusions alone lead here too.
    if (!o.chosen) AddRange(GivenColour{}, false, "--colour", "", std::nullopt);  // the window's empty boxes: black
    // The order matters: the saturation is written into the hue ranges before the next two steps
    // copy them out and erase them, and the checks after those see only the ranges that are left.
    ApplyMinSaturation();
    TakeHueForKeeps();
    TakeHueForPicks();
    RefuseHueBesidePick();
    CheckLimitsAgree();
    ReadOwnLimits();
    for (ReadRange& read : ranges_) {
        const auto* colour = std::get_if<GivenColour>(&read.range);
        // Box ranges may be centred on any 32-bit number, so only --delta-e, which measures from a
        // colour that can be shown, limits the channels: 300,0,0 passes without it and is refused
        // with it.
        if (!o.delta_e || !colour) continue;
        const CentralColour& c = colour->centre;
        if (std::min({c.red, c.green, c.blue}) < 0 || std::max({c.red, c.green, c.blue}) > 255) {
            throw UsageError(read.option + ": with --delta-e each channel of " + std::to_string(c.red) + "," +
                             std::to_string(c.green) + "," + std::to_string(c.blue) + " lies in 0..255");
        }
    }
    // Both lists keep the order of the command line. The ranges are moved from, so ranges_ is
    // emptied and the steps below look in o.kept.
    for (ReadRange& read : ranges_) (read.excluded ? o.excluded : o.kept).push_back(std::move(read.range));
    ranges_.clear();

    const bool keeps = std::any_of(o.kept.begin(), o.kept.end(),
                                   [](const GivenRange& range) { return std::holds_alternative<GivenKeep>(range); });
    // --keep brings --connected with it, so this comes before the check that --seed has it.
    if (keeps) o.connected = true;
    if (!o.seeds.empty() && !o.connected) throw UsageError("--seed needs --connected");
    if (o.connected) {
        std::vector<PickedPixel> seeds;
        // Picks that gave their hue away are still GivenPick entries, so they count as seeds; a
        // --sample or a --colour gives none.
        for (const GivenRange& range : o.kept) {
            if (const auto* pick = std::get_if<GivenPick>(&range)) seeds.push_back(pick->at);
            if (const auto* keep = std::get_if<GivenKeep>(&range)) seeds.push_back(keep->at);
        }
        // Points of --pick and --keep go before those of --seed, whatever the order given: --seed
        // 1,1 --pick 5,5 ends as 5,5 then 1,1.
        o.seeds.insert(o.seeds.begin(), seeds.begin(), seeds.end());
        if (o.seeds.empty()) throw UsageError("--connected needs a seed: give --pick or --seed");
    }
    // o is a reference to the member, so without the move the whole selection would be copied. The
    // parser's own options are left moved from.
    return std::move(o);
}
