#include "tools/run/ways/RegionWork.h"

#include "engine/edges/BoundedFeather.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/EdgeSteps.h"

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

PhotoStats OutputsOfRegions(PhotoJob& work, KeptRegions& regions,
                            const std::function<void(const BandReady&)>& read_rows, const RgbImage* held)
{
    if (work.options.selection.connected) KeepSeeded(regions, work.options);
    BoundFeather(regions, work);
    const EdgeOptions& steps = work.options.edges;
    if (held && steps.refine && !steps.Morphs() && work.selection.ranges.feather == 0)
        return RefinedHeldOutputs(work, regions, *held);
    // A held photo's rows come faster than one thread encodes them; a second look decodes them again.
    BandOutputs outputs(work, work.options.edges.Any() ? EdgeSteps::bands_in_flight : 4, {},
                        work.JpegWorkers(held != nullptr || work.photo.DecodedWhole()));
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
