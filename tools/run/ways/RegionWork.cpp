#include "tools/run/ways/RegionWork.h"

#include "engine/edges/BoundedFeather.h"
#include "tools/platform/Platform.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/EdgeSteps.h"
#include "tools/run/ways/MakeAhead.h"

#include "base/Sizes.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace {

std::string SeedName(const PickedPixel& seed)
{
    return "seed " + std::to_string(seed.x) + "," + std::to_string(seed.y);
}

void CheckSeedKept(const KeptRegions& regions, const PickedPixel& seed)
{
    if (!regions.KeptByRanges(seed.x, seed.y))
        throw SeedNotKept(SeedName(seed) + " lies on a pixel that the ranges do not keep", seed);
}

}  // namespace

RegionFacts RegionFactsOf(const KeptRegions& regions, const Options& options, const PickedPixel& at)
{
    RegionFacts facts;
    if (options.selection.connected) facts.holds_seed = regions.InRegion(at.x, at.y);
    facts.changed_by = options.filter && options.selection.connected ? "the clean-up of --filter and --connected"
                       : options.filter                              ? "the clean-up of --filter"
                                                                     : "--connected";
    if (options.edges.Any()) facts.changed_by += ", then " + EdgeStepNames(options.edges);
    return facts;
}

namespace {

// With --connected a feather's soft edge grows only within its bound of the region.
void BoundFeather(KeptRegions& regions, const PhotoJob& work)
{
    if (!work.options.selection.connected || work.selection.ranges.feather == 0) return;
    const int bound = DefaultFeatherBound(work.photo.Width(), work.photo.Height());
    regions.GrowSoftEdgeWith(
        [bound](MaskBits& region, const MaskBits& edge) { GrowIntoEdgeWithin(region, edge, bound); });
}

}  // namespace

std::string NearestKeptText(InputPhoto& photo, const RangeSelection& selection, const PickedPixel& seed)
{
    RangeSelection hard = selection;
    hard.feather = 0;
    SelectionScanner scanner(hard);
    std::vector<std::uint8_t> weights;
    std::optional<std::pair<std::int64_t, std::int64_t>> nearest;
    std::int64_t best = 0;
    try {
        photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            const std::size_t width = static_cast<std::size_t>(photo.Width());
            weights.resize(static_cast<std::size_t>(rows) * width);
            scanner.Weights(source, weights.size(), weights.data());
            for (std::size_t i = 0; i < weights.size(); ++i) {
                if (weights[i] == 0) continue;
                const std::int64_t x = static_cast<std::int64_t>(i % width), y = first_row + std::int64_t(i / width);
                const std::int64_t d = (x - seed.x) * (x - seed.x) + (y - seed.y) * (y - seed.y);
                if (!nearest || d < best) nearest = {x, y}, best = d;
            }
            return true;
        });
    } catch (const Exception&) {
        return "";
    }
    if (!nearest) return "; no pixel is kept";
    return "; the nearest kept pixel is " + std::to_string(nearest->first) + "," + std::to_string(nearest->second);
}

std::vector<PixelPoint> SeedPoints(const Options& options)
{
    std::vector<PixelPoint> seeds;
    for (const PickedPixel& seed : options.selection.seeds) seeds.push_back({seed.x, seed.y});
    return seeds;
}

void CheckSeedsIn(const KeptRegions& regions, const Options& options, std::int32_t first_row, std::int32_t rows)
{
    for (const PickedPixel& seed : options.selection.seeds)
        if (seed.y >= first_row && seed.y - first_row < rows) CheckSeedKept(regions, seed);
}

void KeepSeeded(KeptRegions& regions, const Options& options)
{
    for (const PickedPixel& seed : options.selection.seeds) {
        CheckSeedKept(regions, seed);
        if (!regions.InRegion(seed.x, seed.y))
            throw Exception(SeedName(seed) + " lies on a pixel that the clean-up of --filter removed");
    }
    regions.KeepSeeded(SeedPoints(options));
}

void MakeRegionBand(PhotoJob& work, KeptRegions& regions, PhotoStats& stats, std::int32_t first_row, std::int32_t rows,
                    const TColor32* source, TColor32* mask, TColor32* picture)
{
    regions.MakeRows(first_row, rows, source, mask, picture);
    work.RecordRows(stats, first_row, rows, source, mask,
                    [&](const PickedPixel& at) { return RegionFactsOf(regions, work.options, at); });
}

namespace {

// The helpers that make a held photo's bands: each band's buffers count in the memory that
// --filter holds, and two keep up with the strips' encoders. With a soft edge, each needs a part
// of the first look's own.
constexpr std::size_t most_second_look_helpers = 2;

// The outputs band by band from the rows that `read_rows` hands over, on this thread, or through
// the edge steps.
PhotoStats OutputsInBands(PhotoJob& work, KeptRegions& regions, const std::function<void(const BandReady&)>& read_rows,
                          bool rows_held)
{
    // A held photo's rows come faster than one thread encodes them, as do those decoded again in
    // strips; a second look in one decoder's order does not.
    BandOutputs outputs(work, work.options.edges.Any() ? EdgeSteps::bands_in_flight : 4, {},
                        work.JpegWorkers(rows_held));
    PhotoStats stats = work.NewStats();
    std::optional<EdgeSteps> edges;
    if (work.options.edges.Any()) {
        edges.emplace(
            work, outputs,
            [&](std::int32_t first_row, std::int32_t rows, const TColor32* source, const TColor32* mask) {
                work.RecordRows(stats, first_row, rows, source, mask,
                                [&](const PickedPixel& at) { return RegionFactsOf(regions, work.options, at); });
            },
            work.threads);
    }
    read_rows([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        if (edges) {
            edges->AddRegionRows(first_row, rows, source, regions);
            return true;
        }
        OutputBand& band = outputs.Next(rows);
        MakeRegionBand(work, regions, stats, first_row, rows, source, band.mask.data(), band.picture.data());
        outputs.Publish(first_row, source, band);
        return true;
    });
    if (edges) edges->Finish();
    outputs.Complete();
    return stats;
}

// The pixels that the region holds in rows [first_row, first_row + rows).
std::size_t RegionPixels(const KeptRegions& regions, std::int32_t width, std::int32_t first_row, std::int32_t rows)
{
    const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
    std::size_t pixels = 0;
    for (std::int32_t y = first_row; y < first_row + rows; ++y) {
        const std::uint64_t* row = regions.RegionRow(y);
        for (std::size_t w = 0; w < words; ++w) pixels += static_cast<std::size_t>(std::popcount(row[w]));
    }
    return pixels;
}

// The outputs of a held photo, or of one decoded again in strips where it is not held, its bands
// made several at once by `helpers` threads (in the first look's parts 1 to helpers), counted
// there, and handed on in order to be explained and written; a JPEG picture is encoded in strips
// on `jpeg_workers`.
PhotoStats OutputsAhead(PhotoJob& work, KeptRegions& regions, const RgbImage* held, std::size_t helpers,
                        std::size_t jpeg_workers)
{
    const std::int32_t width = work.photo.Width(), height = work.photo.Height();
    const bool hard = regions.MadeFromBitsAlone();
    regions.MakeReady();
    // The bits that the second look does not read, and what decoding freed, make room for the
    // strips' bands, which other threads allocate.
    regions.ForgetRanges();
    platform::GiveBackFreedMemory();
    // The bands made ahead wait in the helpers' slots: two more on the encoding side suffice.
    BandOutputs outputs(work, 2, {}, jpeg_workers);
    std::vector<PhotoStats> counts(helpers + 1);  // each maker's
    const auto make = [&](std::size_t maker, MakeAhead::Band& band) {
        if (!band.held) held->LoadRows(band.first_row, band.rows, band.source.data());
        regions.MakeRows(band.first_row, band.rows, band.Source(), band.mask.data(), band.picture.data(),
                         static_cast<int>(maker));
        if (hard)
            counts[maker].in_range += RegionPixels(regions, width, band.first_row, band.rows);
        else
            work.CountRows(counts[maker], band.rows, band.mask.data());
    };
    PhotoStats stats = work.NewStats();
    const std::size_t slots = helpers + 1;
    MakeAhead ahead(
        width, helpers, make,
        [&](MakeAhead::Band& made) {
            PublishMade(outputs, made, [&](const MakeAhead::Band& band, const TColor32* mask) {
                work.ExplainRows(stats, band.first_row, band.rows, band.Source(), mask,
                                 [&](const PickedPixel& at) { return RegionFactsOf(regions, work.options, at); });
            });
        },
        slots);
    // A band decoded again stays in its room until handed on: one room more than the slots.
    std::vector<std::vector<TColor32>> rooms(held ? 0 : slots + 1,
                                             std::vector<TColor32>(sizes::pixels(band_rows, width)));
    if (held) {
        for (std::int32_t first = 0; first < height; first += band_rows)
            ahead.Add(first, std::min(band_rows, height - first));
    } else {
        work.photo.DecodeBandsInto(
            [&](std::int32_t first) { return rooms[std::size_t(first / band_rows) % rooms.size()].data(); },
            [&](std::int32_t first, std::int32_t rows, const TColor32* pixels) {
                ahead.AddHeld(first, rows, pixels);
                return true;
            });
    }
    ahead.Finish();
    outputs.Complete();
    for (const PhotoStats& counted : counts) {
        stats.in_range += counted.in_range;
        stats.soft += counted.soft;
    }
    return stats;
}

}  // namespace

PhotoStats OutputsOfRegions(PhotoJob& work, KeptRegions& regions,
                            const std::function<void(const BandReady&)>& read_rows, const RgbImage* held,
                            bool decodes_in_strips)
{
    if (work.options.selection.connected) KeepSeeded(regions, work.options);
    BoundFeather(regions, work);
    const EdgeOptions& steps = work.options.edges;
    if (held && steps.refine && !steps.Morphs() && work.selection.ranges.feather == 0)
        return RefinedHeldOutputs(work, regions, *held);
    // A hard edge's bands are made from the region's bits, on any thread; the ranges' bits go
    // before them, which leaves room for the picture's strips.
    const bool hard = regions.MadeFromBitsAlone();
    const std::size_t parts = hard ? most_second_look_helpers : static_cast<std::size_t>(regions.Parts() - 1);
    const std::size_t helpers = std::min({work.scan_helpers, parts, most_second_look_helpers});
    if ((held || decodes_in_strips) && !steps.Any() && helpers > 0)
        return OutputsAhead(work, regions, held, helpers, hard ? work.JpegWorkers() : 0);
    return OutputsInBands(work, regions, read_rows, decodes_in_strips || held || work.photo.DecodedWhole());
}
