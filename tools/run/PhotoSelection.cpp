#include "tools/run/PhotoSelection.h"

#include "base/Errors.h"
#include "engine/selection/AreaSample.h"
#include "tools/run/Explain.h"
#include "tools/report/Messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

std::string ThresholdsText(const Thresholds& t)
{
    if (t.red == t.green && t.green == t.blue) return std::to_string(t.red);
    return std::to_string(t.red) + "," + std::to_string(t.green) + "," + std::to_string(t.blue);
}

// The shortest text that reads back as the same number.
std::string NumberText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string AreaText(const PixelArea& area)
{
    return std::to_string(area.left) + "," + std::to_string(area.top) + "," + std::to_string(area.right + 1) + "," +
           std::to_string(area.bottom + 1);
}

std::string PixelText(const PickedPixel& at)
{
    return std::to_string(at.x) + "," + std::to_string(at.y);
}

}  // namespace

// The pixels that each pick and sample needs, gathered from the photo's rows.
class AreaGathering {
public:
    AreaGathering(const SelectionOptions& options, const InputPhoto& photo)
    {
        const std::int32_t width = photo.Width(), height = photo.Height();
        for (const auto* ranges : {&options.kept, &options.excluded})
            for (const GivenRange& range : *ranges) {
                if (const auto* pick = std::get_if<GivenPick>(&range)) {
                    if (pick->at.x >= width || pick->at.y >= height) {
                        throw Exception("pixel " + PixelText(pick->at) + " lies outside the " + std::to_string(width) +
                                        "x" + std::to_string(height) + " image" +
                                        TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(),
                                                        photo.StoredHeight(), pick->at.x, pick->at.y));
                    }
                    const auto clip = [](std::int64_t v, std::int32_t size) {
                        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, size - 1));
                    };
                    Add(&range, {clip(std::int64_t{pick->at.x} - pick->radius, width),
                                 clip(std::int64_t{pick->at.y} - pick->radius, height),
                                 clip(std::int64_t{pick->at.x} + pick->radius, width),
                                 clip(std::int64_t{pick->at.y} + pick->radius, height)});
                } else if (const auto* sample = std::get_if<GivenSample>(&range)) {
                    if (sample->area.right >= width || sample->area.bottom >= height) {
                        throw Exception("the area " + AreaText(sample->area) + " of --sample reaches beyond the " +
                                        std::to_string(width) + "x" + std::to_string(height) + " image" +
                                        TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(),
                                                        photo.StoredHeight(), sample->area.right, sample->area.bottom));
                    }
                    Add(&range, sample->area);
                }
            }
    }

    bool Empty() const { return areas_.empty(); }

    std::int32_t LastRow() const
    {
        std::int32_t last_row = 0;
        for (const auto& area : areas_) last_row = std::max(last_row, area.pixels.Area().bottom);
        return last_row;
    }

    void AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels)
    {
        for (auto& area : areas_) area.pixels.AddRows(first_row, rows, width, pixels);
    }

    const std::vector<TColor32>& PixelsOf(const GivenRange* range) const
    {
        return std::find_if(areas_.begin(), areas_.end(), [&](const Area& a) { return a.range == range; })
            ->pixels.Pixels();
    }

private:
    struct Area {
        const GivenRange* range;
        AreaPixels pixels;
    };
    void Add(const GivenRange* range, const PixelArea& area) { areas_.push_back({range, AreaPixels(area)}); }

    std::vector<Area> areas_;
};

namespace {

// One range of the photo, and whether its limits are its own rather than the options'.
struct ResolvedRange {
    ColourRangeKind range;
    bool own_limits = false;
};

ResolvedRange Resolve(const GivenRange& given, const SelectionOptions& options, const AreaGathering& areas)
{
    const auto colour_range = [&](const CentralColour& centre, const OwnLimits& own) -> ResolvedRange {
        if (options.delta_e)
            return {PerceptualRange{centre, own.limit.value_or(*options.delta_e)}, own.limit.has_value()};
        return {ColourBox{centre, own.thresholds.value_or(options.thresholds)}, own.thresholds.has_value()};
    };
    if (const auto* hue = std::get_if<HueRange>(&given)) return {*hue, false};
    if (const auto* colour = std::get_if<GivenColour>(&given)) return colour_range(colour->centre, colour->own);
    if (const auto* pick = std::get_if<GivenPick>(&given)) {
        const std::vector<TColor32>& pixels = areas.PixelsOf(&given);
        const CentralColour centre = pick->radius == 0
                                         ? CentralColour{RedOf32(pixels[0]), GreenOf32(pixels[0]), BlueOf32(pixels[0])}
                                     : options.delta_e ? MedianLabColour(pixels)
                                                       : MedianColour(pixels);
        if (!options.picked_hue) return colour_range(centre, pick->own);
        const TColor32 c = 0xFF000000u | static_cast<TColor32>(centre.red) << 16 |
                           static_cast<TColor32>(centre.green) << 8 | static_cast<TColor32>(centre.blue);
        const std::optional<double> hue = HueOf(c);
        if (!hue) throw Exception("pixel " + PixelText(pick->at) + " is a grey and has no hue");
        HueRange range = *options.picked_hue;
        range.hue = static_cast<int>(std::lround(*hue)) % 360;
        return {range, false};
    }
    const auto& sample = std::get<GivenSample>(given);
    const std::vector<TColor32>& pixels = areas.PixelsOf(&given);
    if (options.delta_e) {
        if (sample.own.limit) return {PerceptualRange{MedianLabColour(pixels), *sample.own.limit}, true};
        return {SampledPerceptualRange(pixels), true};
    }
    if (sample.own.thresholds) return {ColourBox{MedianColour(pixels), *sample.own.thresholds}, true};
    return {SampledBox(pixels), true};
}

std::string RangeText(const ResolvedRange& resolved)
{
    if (const auto* hue = std::get_if<HueRange>(&resolved.range)) return "hue " + HueText(*hue);
    return "colour " + ColourRangeText(resolved.range, resolved.own_limits);
}

std::string ListText(const std::vector<ResolvedRange>& ranges)
{
    std::string text;
    for (const ResolvedRange& range : ranges) {
        if (!text.empty()) text += "; ";
        text += RangeText(range);
    }
    return text;
}

}  // namespace

std::string ColourRangeText(const ColourRangeKind& range, bool with_limits)
{
    const auto* box = std::get_if<ColourBox>(&range);
    const auto* perceptual = std::get_if<PerceptualRange>(&range);
    std::string text = ColourText(box ? box->centre : perceptual->centre);
    if (!with_limits) return text;
    text += '/';
    text += box ? ThresholdsText(box->thresholds) : NumberText(perceptual->limit);
    return text;
}

SelectionGathering::SelectionGathering(const SelectionOptions& options, const InputPhoto& photo)
    : options_(options), areas_(std::make_unique<AreaGathering>(options, photo))
{
}

SelectionGathering::~SelectionGathering() = default;

bool SelectionGathering::Empty() const
{
    return areas_->Empty();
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
    if (Empty()) return;
    const std::int32_t last_row = LastRow();
    photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
        AddRows(first_row, rows, photo.Width(), pixels);
        return first_row + rows <= last_row;
    });
}

PhotoSelection SelectionGathering::Selection() const
{
    const SelectionOptions& options = options_;
    const AreaGathering& areas = *areas_;
    std::vector<ResolvedRange> kept, excluded;
    for (const GivenRange& range : options.kept) kept.push_back(Resolve(range, options, areas));
    for (const GivenRange& range : options.excluded) excluded.push_back(Resolve(range, options, areas));

    PhotoSelection selection;
    selection.ranges.feather = options.feather;
    for (const ResolvedRange& range : kept) selection.ranges.kept.push_back(range.range);
    for (const ResolvedRange& range : excluded) selection.ranges.excluded.push_back(range.range);
    if (kept.size() == 1 && excluded.empty()) {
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
