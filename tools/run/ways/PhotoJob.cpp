#include "tools/run/ways/PhotoJob.h"

#include "base/Sizes.h"
#include "engine/preview/Preview.h"
#include "tools/outputs/ImageFileWriter.h"
#include "tools/run/PhotoPoints.h"

#include <cstdio>

namespace {

// True when some pick or sample reads the photo's pixels before the outputs are made.
bool ReadsPixelsFirst(const SelectionOptions& selection)
{
    for (const auto* ranges : {&selection.kept, &selection.excluded})
        for (const GivenRange& range : *ranges)
            if (!std::holds_alternative<GivenColour>(range) && !std::holds_alternative<HueRange>(range)) return true;
    return false;
}

std::string Explanation(const PickedPixel& at, TColor32 c, const RangeSelection& selection, SelectionScanner& scanner,
                        TColor32 mask, const RegionFacts& region)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(c & 0xFFFFFFu));
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + ": colour " +
           ColourText({RedOf32(c), GreenOf32(c), BlueOf32(c)}) + " (" + hex + ")\n" +
           ExplainPixel(c, selection, scanner, BlueOf32(mask), region);
}

}  // namespace

PhotoWay WayOf(const Options& options)
{
    const SelectionOptions& ranges = options.selection;
    if (ranges.connected && !options.filter && ranges.feather == 0 && !options.edges.Any())
        return PhotoWay::seeded_regions;
    if (options.filter) return PhotoWay::held;
    if (ranges.connected) return PhotoWay::two_looks;
    return PhotoWay::in_bands;
}

PhotoJob::PhotoJob(const Job& job, const Options& given, std::uint64_t max_megapixels, const InputPhoto::Warn& warn,
                   PhotoWay way)
    : job(job),
      way(way),
      // --filter holds the photo for its second look; the other ways with regions read it again.
      photo(job.input,
            {given.keep_metadata, given.auto_orient, ReadsAgain(way) || ReadsPixelsFirst(given.selection),
             max_megapixels * 1'000'000},
            warn),
      points_in_pixels_(HasSharesOfTheSize(given)
                            ? std::optional<Options>(WithPointsInPixels(given, photo.Width(), photo.Height()))
                            : std::nullopt),
      options(points_in_pixels_ ? *points_in_pixels_ : given),
      warn_(warn)
{
}

SelectionScanner& PhotoJob::Scanner()
{
    if (!scanner_) scanner_.emplace(selection.ranges);
    return *scanner_;
}

PhotoStats PhotoJob::NewStats() const
{
    PhotoStats stats;
    stats.width = photo.Width();
    stats.height = photo.Height();
    stats.chosen = selection.text;
    stats.chosen_options = selection.as_options;
    stats.feathered = SoftEdge();
    stats.explained.resize(options.explain.size());
    return stats;
}

void PhotoJob::RecordRows(PhotoStats& stats, std::int32_t first_row, std::int32_t rows, const TColor32* source,
                          const TColor32* mask, const RegionFactsAt& facts)
{
    const std::int32_t width = photo.Width();
    const std::size_t pixels = sizes::pixels(rows, width);
    for (std::size_t i = 0; i < pixels; ++i) {
        stats.in_range += mask[i] == mask_white;
        stats.soft += mask[i] != mask_white && mask[i] != mask_black;
    }
    for (std::size_t k = 0; k < options.explain.size(); ++k) {
        const PickedPixel& at = options.explain[k];
        if (at.y < first_row || at.y >= first_row + rows) continue;
        const std::size_t i = sizes::offset(at.y - first_row, width) + static_cast<std::size_t>(at.x);
        stats.explained[k] =
            Explanation(at, source[i], selection.ranges, Scanner(), mask[i], facts ? facts(at) : RegionFacts{});
    }
}

void PhotoJob::WarnOfDamage() const
{
    if (!photo.DecodeWarning().empty()) warn_(photo.DecodeWarning());
}

void PhotoJob::WritePreview(PreviewMaker& preview) const
{
    WriteImageFile(*job.preview_file, preview.Finish(), ImageKind::picture, {options.quality, options.sampling, {}},
                   WebpOutputSettings());
}
