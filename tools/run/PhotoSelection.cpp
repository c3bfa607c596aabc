/*
 * Settles which colours a photo's selection keeps and excludes, and words that choice for
 * messages. The pixels round picks, objects and samples are gathered first, by Gather or by rows
 * handed to AddRows; Selection then resolves each given range from them into a colour box, a
 * perceptual range or a hue range. Kept ranges with a point of their own are checked against that
 * pixel before the text is made. SelectionFor runs the whole sequence in one call.
 */
#include "tools/run/PhotoSelection.h"

#include "base/Errors.h"
#include "engine/selection/AreaSample.h"
#include "engine/selection/ObjectRange.h"
#include "tools/run/AreaGathering.h"
#include "tools/run/Explain.h"
#include "tools/report/Messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

std::string ThresholdsText(const Thresholds& t)
{
    // Equal thresholds are written once: 10,10,10 gives "10", while 10,20,10 stays in full.
    if (t.red == t.green && t.green == t.blue) return std::to_string(t.red);
    return std::to_string(t.red) + "," + std::to_string(t.green) + "," + std::to_string(t.blue);
}

// The shortest text that reads back as the same number.
std::string NumberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so the room suffices; to_chars
    // writes no closing zero, hence the end taken from result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// One range of the photo, and whether its limits are its own rather than the options'.
struct ResolvedRange {
    ColourRangeKind range;
    // RangeText shows the limits only where this is true.
    bool own_limits = false;
};

// The pixel at a pick's or a kept object's own point, among those gathered round it.
std::optional<TColor32> PointPixelOf(const GivenRange& given, const AreaGathering& areas)
{
    const auto* pick = std::get_if<GivenPick>(&given);
    const auto* keep = std::get_if<GivenKeep>(&given);
    if (!pick && !keep) return std::nullopt;
    const PickedPixel& at = pick ? pick->at : keep->at;
    // The area is looked up by the address of the range, so `given` must be the element of the
    // options itself, not a copy.
    const PixelArea& area = areas.AreaOf(&given);
    // The pixels lie row after row from the area's top left corner: with left 10, top 20 and width
    // 5, the point 12,22 is at 2 * 5 + 2 = 12.
    return areas.PixelsOf(&given)[static_cast<std::size_t>(at.y - area.top) * static_cast<std::size_t>(area.Width()) +
                                  static_cast<std::size_t>(at.x - area.left)];
}

// The object's range as chosen round its point, unless the command line says otherwise: a
// colour range round the area's median with --thresholds or --delta-e, the hue of --hue, the
// floor of --min-saturation.
ResolvedRange ResolveKeep(const SelectionOptions& options, const std::vector<TColor32>& pixels)
{
    // --delta-e goes before --thresholds, and either one settles the range without looking for an
    // object.
    if (options.delta_e) return {PerceptualRange{MedianLabColour(pixels), *options.delta_e}, true};
    if (options.thresholds_given) return {ColourBox{MedianColour(pixels), options.thresholds}, true};
    ColourRangeKind chosen = ObjectRangeOf(pixels);
    const KeepOverrides& given = options.keep;
    // With --hue an object found as a colour range becomes a hue range after all, with the floor
    // of --hue; one found as a hue keeps its own floor and takes only hue and width.
    if (given.hue && !std::holds_alternative<HueRange>(chosen)) chosen = *given.hue;
    if (auto* hue = std::get_if<HueRange>(&chosen)) {
        if (given.hue) hue->hue = given.hue->hue, hue->width = given.hue->width;
        if (given.min_saturation) hue->min_saturation = *given.min_saturation;
    }
    return {chosen, true};
}

ResolvedRange Resolve(const GivenRange& given, const SelectionOptions& options, const AreaGathering& areas)
{
    // A range's own limit goes before the option's. Under --delta-e only the perceptual limit is
    // looked at, otherwise only the thresholds.
    const auto colour_range = [&](const CentralColour& centre, const OwnLimits& own) -> ResolvedRange {
        if (options.delta_e)
            return {PerceptualRange{centre, own.limit.value_or(*options.delta_e)}, own.limit.has_value()};
        return {ColourBox{centre, own.thresholds.value_or(options.thresholds)}, own.thresholds.has_value()};
    };
    if (const auto* hue = std::get_if<HueRange>(&given)) return {*hue, false};
    if (std::holds_alternative<GivenKeep>(given)) return ResolveKeep(options, areas.PixelsOf(&given));
    if (const auto* colour = std::get_if<GivenColour>(&given)) return colour_range(colour->centre, colour->own);
    if (const auto* pick = std::get_if<GivenPick>(&given)) {
        const std::vector<TColor32>& pixels = areas.PixelsOf(&given);
        // A radius of 0 gathers the single pixel, whose colour is the centre as it is; a wider
        // pick takes the median, in Lab under --delta-e.
        const CentralColour centre = pick->radius == 0
                                         ? CentralColour{RedOf32(pixels[0]), GreenOf32(pixels[0]), BlueOf32(pixels[0])}
                                     : options.delta_e ? MedianLabColour(pixels)
                                                       : MedianColour(pixels);
        if (!options.picked_hue) return colour_range(centre, pick->own);
        const TColor32 c = 0xFF000000u | static_cast<TColor32>(centre.red) << 16 |
                           static_cast<TColor32>(centre.green) << 8 | static_cast<TColor32>(centre.blue);
        const std::optional<double> hue = HueOf(c);
        if (!hue) throw Exception("pixel " + PixelText(pick->at) + " is a grey and has no hue");
        // Width and saturation floor come from the option; only the hue is the pixel's.
        HueRange range = *options.picked_hue;
        // Rounding can reach 360, which is hue 0 again: 359.6 gives 360, then 0.
        range.hue = static_cast<int>(std::lround(*hue)) % 360;
        return {range, false};
    }
    // A sample's own spread sets its limits only where the command line gives none.
    const auto& sample = std::get<GivenSample>(given);
    const std::vector<TColor32>& pixels = areas.PixelsOf(&given);
    if (options.delta_e)
        return {PerceptualRange{MedianLabColour(pixels), sample.own.limit.value_or(*options.delta_e)}, true};
    if (sample.own.thresholds || options.thresholds_given)
        return {ColourBox{MedianColour(pixels), sample.own.thresholds.value_or(options.thresholds)}, true};
    return {SampledBox(pixels), true};
}

std::string RangeText(const ResolvedRange& resolved)
{
    if (const auto* hue = std::get_if<HueRange>(&resolved.range)) return "hue " + HueText(*hue);
    return "colour " + ColourRangeText(resolved.range, resolved.own_limits);
}

// Raises Exception when the range of a pick or a kept object does not keep its own pixel, which
// a median over a square, or a saturation floor, can leave out.
void CheckPointKept(const GivenRange& given, const ResolvedRange& resolved, const AreaGathering& areas)
{
    const std::optional<TColor32> pixel = PointPixelOf(given, areas);
    if (!pixel) return;
    // The range is tried by itself, so that neither another kept range nor an excluded one changes
    // the answer.
    RangeSelection alone;
    alone.kept.push_back(resolved.range);
    SelectionScanner scanner(alone);
    if (scanner.Explain(*pixel).weight > 0) return;
    const auto* pick = std::get_if<GivenPick>(&given);
    throw Exception("pixel " + PixelText(pick ? pick->at : std::get<GivenKeep>(given).at) + " of " +
                    (pick ? "--pick" : "--keep") + " (colour " +
                    ColourText({RedOf32(*pixel), GreenOf32(*pixel), BlueOf32(*pixel)}) +
                    ") is not kept by its own range, " + RangeText(resolved));
}

std::string ListText(const std::vector<ResolvedRange>& ranges)
{
    std::string text;
    for (const ResolvedRange& range : ranges) {
        // A semicolon parts the ranges, as their texts hold commas of their own.
        if (!text.empty()) text += "; ";
        text += RangeText(range);
    }
    return text;
}

// Several objects share one floor, so that --min-saturation gives the same back: the lowest.
void OneFloorForObjects(const SelectionOptions& options, std::vector<ResolvedRange>& kept)
{
    // ResolveKeep has then put the given floor into every object's hue range already.
    if (options.keep.min_saturation) return;
    std::optional<int> floor;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (const auto* hue = std::get_if<HueRange>(&kept[k].range);
            hue && std::holds_alternative<GivenKeep>(options.kept[k]))
            floor = std::min(floor.value_or(100), hue->min_saturation);
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (auto* hue = std::get_if<HueRange>(&kept[k].range);
            hue && std::holds_alternative<GivenKeep>(options.kept[k]))
            hue->min_saturation = *floor;
}

// The whole selection as the options that make it: what --keep chose, to give back.
std::string AsOptions(const std::vector<ResolvedRange>& kept, const std::vector<ResolvedRange>& excluded,
                      const SelectionOptions& options)
{
    // Each option begins with a space, so the text can follow a word directly, as ", as" in
    // Selection.
    std::string text;
    std::optional<int> floor;
    for (const auto* ranges : {&kept, &excluded})
        for (const ResolvedRange& resolved : *ranges) {
            const bool out = ranges == &excluded;
            if (const auto* hue = std::get_if<HueRange>(&resolved.range)) {
                text += (out ? " --exclude-hue " : " --hue ") + HueText(*hue);
                floor = floor.value_or(hue->min_saturation);
            } else {
                // Limits are always written, so that each colour carries those it was resolved
                // with.
                text += (out ? " --exclude " : " -c ") + ColourRangeText(resolved.range, true);
            }
        }
    if (floor) text += " --min-saturation " + std::to_string(*floor);
    // Boxes and perceptual ranges are both written as colour/limit, and Resolve makes perceptual
    // ones only under --delta-e, so the option has to be given back as well.
    if (options.delta_e) text += " --delta-e " + NumberText(*options.delta_e);
    text += " --connected";
    for (const PickedPixel& seed : options.seeds) text += " --seed " + PixelText(seed);
    text += " --filter";
    return text + options.edge_options;
}

}  // namespace

std::string ColourRangeText(const ColourRangeKind& range, bool with_limits)
{
    // Takes a box or a perceptual range only: a hue range would leave both pointers null, so
    // RangeText and AsOptions sort hues out first.
    const auto* box = std::get_if<ColourBox>(&range);
    const auto* perceptual = std::get_if<PerceptualRange>(&range);
    std::string text = ColourText(box ? box->centre : perceptual->centre);
    if (!with_limits) return text;
    text += '/';
    text += box ? ThresholdsText(box->thresholds) : NumberText(perceptual->limit);
    return text;
}

// `colours` is not owned and may be null; when set, it must live until Selection has been called.
SelectionGathering::SelectionGathering(const SelectionOptions& options, const InputPhoto& photo, ShownColours* colours)
    : options_(options), areas_(std::make_unique<AreaGathering>(options, photo)), colours_(colours)
{
}

// Defined here, where AreaGathering is a complete type, as the unique_ptr needs to delete it.
SelectionGathering::~SelectionGathering() = default;

bool SelectionGathering::Empty() const
{
    return areas_->Empty();
}

std::int32_t SelectionGathering::FirstRow() const
{
    return areas_->FirstRow();
}

std::int32_t SelectionGathering::LastRow() const
{
    return areas_->LastRow();
}

void SelectionGathering::AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels)
{
    areas_->AddRows(first_row, rows, width, pixels);
}

void SelectionGathering::Gather(InputPhoto& photo)
{
    // With nothing to gather the photo is not read, which matters for a stream that can be read
    // only once.
    if (!Empty()) areas_->Gather(photo);
}

PhotoSelection SelectionGathering::Selection() const
{
    const SelectionOptions& options = options_;
    // The gathered pixels are shown through the photo's colours before any range is resolved, so
    // that medians, hues and the check of the points all use the same numbers.
    if (colours_) areas_->Show(*colours_);
    const AreaGathering& areas = *areas_;
    std::vector<ResolvedRange> kept, excluded;
    for (const GivenRange& range : options.kept) kept.push_back(Resolve(range, options, areas));
    // The shared floor comes before the check, since a lowered floor can let in a pixel that the
    // object's first floor left out.
    OneFloorForObjects(options, kept);
    for (std::size_t k = 0; k < kept.size(); ++k) CheckPointKept(options.kept[k], kept[k], areas);
    // Excluded ranges are not checked against their own point.
    for (const GivenRange& range : options.excluded) excluded.push_back(Resolve(range, options, areas));

    PhotoSelection selection;
    selection.ranges.feather = options.feather;
    for (const ResolvedRange& range : kept) selection.ranges.kept.push_back(range.range);
    for (const ResolvedRange& range : excluded) selection.ranges.excluded.push_back(range.range);
    const bool objects = std::any_of(options.kept.begin(), options.kept.end(),
                                     [](const GivenRange& range) { return std::holds_alternative<GivenKeep>(range); });
    // One kept object is enough for the whole selection to be worded as options, plain ranges
    // included.
    if (objects) {
        selection.as_options = AsOptions(kept, excluded, options);
        selection.text = ", as" + selection.as_options;
    } else if (kept.size() == 1 && excluded.empty()) {
        selection.text = ", " + RangeText(kept[0]);
    } else {
        selection.text = ", kept " + ListText(kept);
        if (!excluded.empty()) selection.text += ", excluded " + ListText(excluded);
    }
    return selection;
}

PhotoSelection SelectionFor(const SelectionOptions& options, InputPhoto& photo)
{
    SelectionGathering gathering(options, photo);
    gathering.Gather(photo);
    return gathering.Selection();
}
