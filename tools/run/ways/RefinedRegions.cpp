// --refine alone after the regions of a held photo: its weights are 0 wherever no kept pixel
// lies within its reach, so it is made only in the rows within reach of the region, and every
// other row comes straight from the held photo as grey. Three stages overlap: this thread refines
// the rows of the next group of bands, in parts at once; a second makes the bands' mask and
// picture from the weights, in parts on this INPUT's share of the cores; the encoding thread
// writes them.
#include "base/Sizes.h"
#include "engine/edges/GuidedRefine.h"
#include "pipeline/BandPipeline.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/RegionWork.h"

#include <algorithm>

namespace {

constexpr std::int32_t band_rows_made = 96, fewest_part_rows = 16;
// The parts refined at once, a band's rows each: each holds about 12 bytes a pixel of its rows
// and reach while it works. A group of bands, refined while the group before is made, is twice
// as many.
constexpr std::int32_t most_refined_at_once = 3;
// The groups that the refining may run ahead of the making: enough that it reaches the region's
// first rows while the rows above them are made and encoded. A group that refines no row holds
// no weights.
constexpr std::size_t groups_ahead = 8;

// The rows [first, last) that hold a pixel of the region; first == last where none does.
RowSpan RegionRows(const KeptRegions& regions, std::int32_t width, std::int32_t height)
{
    const std::size_t words = WordsPerMaskRow(width);
    const auto holds = [&](std::int32_t y) {
        const std::uint64_t* row = regions.RegionRow(y);
        return std::any_of(row, row + words, [](std::uint64_t word) { return word != 0; });
    };
    std::int32_t first = 0, last = height;
    while (first < height && !holds(first)) ++first;
    while (last > first && !holds(last - 1)) --last;
    return {first, last};
}

// A group of bands on its way from the refining to the making: its rows, and the weights of
// those that may weigh above 0.
struct BandGroup {
    std::int32_t first_row = 0, rows = 0;
    RowSpan refined{0, 0};
    std::vector<std::uint8_t> weights;  // of the refined rows
};

class RefinedBands {
public:
    RefinedBands(PhotoJob& work, const KeptRegions& regions, const RgbImage& held)
        : width_(held.Width()),
          height_(held.Height()),
          held_(held),
          regions_(regions),
          refine_(
              width_, height_,
              *work.options.edges.refine ? *work.options.edges.refine : GuidedRefine::DefaultRadius(width_, height_)),
          reach_(std::max(refine_.Reach(), refine_.EdgeReach())),
          threads_(std::max(work.threads, 1u)),
          refining_(std::min(threads_, static_cast<unsigned>(most_refined_at_once))),
          making_(threads_)
    {
        const RowSpan kept = RegionRows(regions, width_, height_);
        if (kept.first < kept.last)
            refined_ = {std::max(kept.first - reach_, 0), std::min(kept.last + reach_, height_)};
    }

    // The group's refined rows and their weights, in parts of a band's rows at once.
    void Refine(BandGroup& group)
    {
        group.refined = {std::max(group.first_row, refined_.first),
                         std::min(group.first_row + group.rows, refined_.last)};
        const std::int32_t rows = std::max(group.refined.last - group.refined.first, 0);
        if (rows == 0) group.weights = {};
        group.weights.resize(sizes::pixels(rows, width_));
        refining_.Run((rows + band_rows_made - 1) / band_rows_made, [&](std::int32_t part) {
            const std::int32_t first = group.refined.first + part * band_rows_made;
            const std::int32_t count = std::min(band_rows_made, group.refined.last - first);
            const RowSpan read = RowsRead(first, count, reach_, height_);
            std::vector<TColor32> photo(sizes::pixels(read.last - read.first, width_));
            held_.LoadRows(read.first, read.last - read.first, photo.data());
            refine_.MakeRows(
                first, count, [&](std::int32_t y) { return regions_.RegionRow(y); },
                [&](std::int32_t y) { return photo.data() + sizes::offset(y - read.first, width_); },
                group.weights.data() + sizes::offset(first - group.refined.first, width_));
        });
    }

    // Rows [first_row, first_row + rows) of the group: their photo into `source`, their mask
    // and picture into `band`.
    void Make(const BandGroup& group, std::int32_t first_row, std::int32_t rows, TColor32* source, OutputBand& band)
    {
        const auto threads = static_cast<std::int32_t>(threads_);
        const std::int32_t part_rows = std::max(fewest_part_rows, (rows + threads - 1) / threads);
        making_.Run((rows + part_rows - 1) / part_rows, [&](std::int32_t part) {
            const std::int32_t first = first_row + part * part_rows;
            const std::int32_t count = std::min(part_rows, first_row + rows - first);
            held_.LoadRows(first, count, source + sizes::offset(first - first_row, width_));
            for (std::int32_t y = first; y < first + count; ++y) {
                const std::size_t at = sizes::offset(y - first_row, width_);
                const bool refined = y >= group.refined.first && y < group.refined.last;
                OutputsOfWeights(source + at,
                                 refined ? group.weights.data() + sizes::offset(y - group.refined.first, width_)
                                         : no_weights_.data(),
                                 no_weights_.size(), false, band.mask.data() + at, band.picture.data() + at);
            }
        });
    }

private:
    std::int32_t width_, height_;
    const RgbImage& held_;
    const KeptRegions& regions_;
    GuidedRefine refine_;
    std::int32_t reach_;
    unsigned threads_;
    RowSpan refined_{0, 0};  // the rows that may weigh above 0
    // The threads of each stage, kept from band to band.
    PartThreads refining_, making_;
    std::vector<std::uint8_t> no_weights_ = std::vector<std::uint8_t>(static_cast<std::size_t>(width_));
};

}  // namespace

PhotoStats RefinedHeldOutputs(PhotoJob& work, KeptRegions& regions, const RgbImage& held)
{
    RefinedBands bands(work, regions, held);
    BandOutputs outputs(work, 2, {}, work.JpegWorkers());
    PhotoStats stats = work.NewStats();
    std::vector<TColor32> source(sizes::pixels(band_rows_made, held.Width()));
    {
        BandPipelineOf<BandGroup> making(
            [&](const BandGroup& group) {
                for (std::int32_t first = group.first_row; first < group.first_row + group.rows;
                     first += band_rows_made) {
                    const std::int32_t rows = std::min(band_rows_made, group.first_row + group.rows - first);
                    OutputBand& band = outputs.Next(rows);
                    bands.Make(group, first, rows, source.data(), band);
                    work.RecordRows(stats, first, rows, source.data(), band.mask.data(),
                                    [&](const PickedPixel& at) { return RegionFactsOf(regions, work.options, at); });
                    outputs.Publish(first, source.data(), band);
                }
            },
            groups_ahead);
        constexpr std::int32_t group_rows = 2 * most_refined_at_once * band_rows_made;
        for (std::int32_t first = 0; first < held.Height(); first += group_rows) {
            BandGroup& group = making.NextFree();
            group.first_row = first;
            group.rows = std::min(group_rows, held.Height() - first);
            bands.Refine(group);
            making.Publish();
        }
        making.Finish();
    }
    outputs.Complete();
    return stats;
}
