/*
 * Chooses the way a photo's outputs are made, opens the photo and supplies what the ways share:
 * scanners, output settings, counts and explanations. The selection has to be in place before the
 * first scanner or NewStats is asked for, as both take it as it then stands. Where the photo has
 * colours to manage, its scanners share one ShownSelection for each feather, guarded by a mutex.
 * Counting may run on several threads, each with stats of its own, while explaining uses the job's
 * single scanner and so stays on one thread.
 */
#include "tools/run/ways/PhotoJob.h"

#include "base/Sizes.h"
#include "engine/preview/Preview.h"
#include "profiles/ShownPixels.h"
#include "tools/outputs/ImageFileWriter.h"
#include "tools/platform/Platform.h"
#include "tools/run/PhotoPoints.h"

#include <cstdio>

namespace {

// True when some pick or sample reads the photo's pixels before the outputs are made.
bool ReadsPixelsFirst(const SelectionOptions& selection)
{
    // Colours and hue ranges are complete as given; any other kind, kept or excluded, needs the
    // pixels.
    for (const auto* ranges : {&selection.kept, &selection.excluded})
        for (const GivenRange& range : *ranges)
            if (!std::holds_alternative<GivenColour>(range) && !std::holds_alternative<HueRange>(range)) return true;
    return false;
}

std::string ColourOf(TColor32 c)
{
    return ColourText({RedOf32(c), GreenOf32(c), BlueOf32(c)});
}

// The colour shown in sRGB, and the numbers stored when they differ in meaning.
std::string Explanation(const PickedPixel& at, TColor32 stored, ShownColours* colours, const RangeSelection& selection,
                        PhotoScanner& scanner, TColor32 mask, const RegionFacts& region)
{
    const TColor32 shown = colours ? colours->SrgbOf(stored) : stored;
    // Just fits "#", six digits and the closing null; the mask below drops the top byte, which
    // would need two digits more.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(shown & 0xFFFFFFu));
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + ": colour " + ColourOf(shown) + " (" + hex +
           ")" + (colours ? ", stored " + ColourOf(stored) : "") + "\n" +
           ExplainPixel(scanner.Explain(stored), selection, BlueOf32(mask), region);
}

}  // namespace

// The order of the tests decides: --filter wins over --connected, and --connected with a feather
// or edge steps falls through to two_looks. Edge steps alone stay in_bands.
PhotoWay WayOf(const Options& options)
{
    const SelectionOptions& ranges = options.selection;
    if (ranges.connected && !options.filter && ranges.feather == 0 && !options.edges.Any())
        return PhotoWay::seeded_regions;
    if (options.filter) return PhotoWay::held;
    if (ranges.connected) return PhotoWay::two_looks;
    return PhotoWay::in_bands;
}

// Members are initialized in the order the class declares them, and this relies on it: the photo
// is open before its size turns shares into pixels, and points_in_pixels_ exists before options
// refers to it. Otherwise options refers to `given`, so `given`, like `job` and `warn`, must
// outlive this object.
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
    if (photo.Colours()) colours_ = std::make_shared<ShownColours>(photo.Colours());
}

std::shared_ptr<const ShownSelection> PhotoJob::ShownFor(const RangeSelection& rule)
{
    if (!colours_) return nullptr;
    const std::lock_guard lock(shown_mutex_);
    // The feather alone is the key, so a later rule with the same feather gets the selection made
    // for the first. The lock is held while it is made, so that threads asking together wait for
    // one instead of each making their own.
    auto& shared = shown_[rule.feather];
    // On the threads that would scan it, which wait for it.
    if (!shared)
        shared = std::make_shared<const ShownSelection>(rule, colours_, static_cast<unsigned>(scan_helpers + 1));
    return shared;
}

PhotoScanner& PhotoJob::Scanner()
{
    // Kept from the first call on: a selection set later would not reach it. There is no lock
    // here; other threads use NewScanner.
    if (!scanner_) scanner_.emplace(selection.ranges, ShownFor(selection.ranges));
    return *scanner_;
}

std::unique_ptr<PhotoScanner> PhotoJob::NewScanner()
{
    return std::make_unique<PhotoScanner>(selection.ranges, ShownFor(selection.ranges));
}

RowScannerMaker PhotoJob::RegionScanners()
{
    if (!colours_) return {};
    return [this](const RangeSelection& rule) {
        return std::unique_ptr<RowScanner>(std::make_unique<PhotoScanner>(rule, ShownFor(rule)));
    };
}

std::size_t PhotoJob::JpegWorkers() const
{
    // Below about a megapixel, starting the threads costs more than they win.
    constexpr std::uint64_t fewest_pixels = 1'000'000;
    if (std::uint64_t(photo.Width()) * std::uint64_t(photo.Height()) < fewest_pixels) return 0;
    // Asked once for the whole process.
    static const unsigned usable = platform::UsableCores();
    const unsigned share = std::min(threads, usable);
    // The writing thread takes one core of the share: 4 give 3 workers, 9 or more give 8, and 3
    // give none.
    return share >= 4 ? std::min<std::size_t>(share - 1, 8) : 0;
}

JpegEncoding PhotoJob::OutputSettings() const
{
    JpegEncoding settings{options.quality, options.sampling, photo.Metadata()};
    // The pixels are written converted to sRGB, so the photo's own ICC profile would make a viewer
    // show them wrongly.
    if (options.to_srgb && colours_)
        std::erase_if(settings.markers, [](const JpegMarker& m) { return KindOf(m) == MetadataKind::icc; });
    return settings;
}

const std::vector<std::uint8_t>& PhotoJob::OutputProfile() const
{
    static const std::vector<std::uint8_t> none;
    return colours_ && !options.to_srgb ? colours_->Profile().Bytes() : none;
}

void PhotoJob::ConvertForOutput(TColor32* pixels, std::size_t count) const
{
    if (options.to_srgb && colours_) ConvertToSrgb(*colours_, pixels, count);
}

PhotoStats PhotoJob::NewStats() const
{
    PhotoStats stats;
    stats.width = photo.Width();
    stats.height = photo.Height();
    stats.chosen = selection.text;
    stats.chosen_options = selection.as_options;
    stats.feathered = SoftEdge();
    // One slot for each point, which ExplainRows fills by index in whatever order the bands come.
    stats.explained.resize(options.explain.size());
    return stats;
}

void PhotoJob::CountWeights(PhotoStats& stats, const TColor32* mask, std::size_t pixels)
{
    std::size_t in_range = 0, hard = 0;  // apart from stats, where the loop vectorizes
    for (std::size_t i = 0; i < pixels; ++i) {
        // Each comparison adds 0 or 1. Of 10 pixels with 4 white, 5 black and 1 grey, in_range is
        // 4 and hard is 9, which leaves 1 soft.
        in_range += mask[i] == mask_white;
        hard += mask[i] == mask_white || mask[i] == mask_black;
    }
    stats.in_range += in_range;
    stats.soft += pixels - hard;
}

void PhotoJob::RecordRows(PhotoStats& stats, std::int32_t first_row, std::int32_t rows, const TColor32* source,
                          const TColor32* mask, const RegionFactsAt& facts)
{
    CountRows(stats, rows, mask);
    ExplainRows(stats, first_row, rows, source, mask, facts);
}

void PhotoJob::CountRows(PhotoStats& stats, std::int32_t rows, const TColor32* mask) const
{
    CountWeights(stats, mask, sizes::pixels(rows, photo.Width()));
}

void PhotoJob::ExplainRows(PhotoStats& stats, std::int32_t first_row, std::int32_t rows, const TColor32* source,
                           const TColor32* mask, const RegionFactsAt& facts)
{
    const std::int32_t width = photo.Width();
    for (std::size_t k = 0; k < options.explain.size(); ++k) {
        const PickedPixel& at = options.explain[k];
        // Only the row is tested, so x must already lie within the width. In a band from row 64 of
        // a photo 100 wide, the point 5,66 is at index 2 * 100 + 5 = 205.
        if (at.y < first_row || at.y >= first_row + rows) continue;
        const std::size_t i = sizes::offset(at.y - first_row, width) + static_cast<std::size_t>(at.x);
        stats.explained[k] = Explanation(at, source[i], Colours(), selection.ranges, Scanner(), mask[i],
                                         facts ? facts(at) : RegionFacts{});
    }
}

void PhotoJob::WarnOfDamage() const
{
    if (!photo.DecodeWarning().empty()) warn_(photo.DecodeWarning());
}

void PhotoJob::WritePreview(PreviewMaker& preview) const
{
    // Converted whether or not --to-srgb is given, and so written without the photo's markers.
    // Call it only where the job has a preview file, which is dereferenced unchecked.
    TBitmap32 shown = preview.Finish();
    if (colours_) ConvertToSrgb(*colours_, shown.Bits(), shown.PixelCount());
    WriteImageFile(*job.preview_file, shown, ImageKind::picture, {options.quality, options.sampling, {}}, {},
                   WebpOutputSettings(), JpegWorkers());
}

void ScanningHelpers::Scan(std::size_t maker, const TColor32* source, std::size_t pixels, TColor32* mask,
                           TColor32* picture)
{
    // No lock is needed as long as each maker number stays with one thread: the slots are all
    // there from the start, and each holds its own scanner and counts.
    Helper& helper = helpers_[maker];
    if (!helper.scanner) helper.scanner = work_.NewScanner();
    helper.scanner->Scan(source, pixels, mask, picture);
    PhotoJob::CountWeights(helper.counts, mask, pixels);
}

// Reads the counts without a lock, so the helpers must have finished their bands; a second call
// would add them again.
void ScanningHelpers::AddCounts(PhotoStats& stats) const
{
    for (const Helper& helper : helpers_) {
        stats.in_range += helper.counts.in_range;
        stats.soft += helper.counts.soft;
    }
}
