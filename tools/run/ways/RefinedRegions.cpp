// --refine alone after the regions of a held photo: its weights are 0 wherever no kept pixel
// lies within its reach, so it is made only in the rows within reach of the region, and every
// other row comes straight from the held photo as grey. Each band's rows are made in parts on
// this INPUT's share of the cores, the encoding thread writing the band before.
#include "base/Sizes.h"
#include "engine/edges/GuidedRefine.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/RegionWork.h"

#include <algorithm>

namespace {

constexpr std::int32_t band_rows_made = 96, fewest_part_rows = 16;
// The parts refined at once: each holds about 12 bytes a pixel of its rows and reach.
constexpr unsigned most_refined_at_once = 6;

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
          threads_(std::max(work.threads, 1u))
    {
        const RowSpan kept = RegionRows(regions, width_, height_);
        if (kept.first < kept.last)
            refined_ = {std::max(kept.first - reach_, 0), std::min(kept.last + reach_, height_)};
    }

    // Rows [first_row, first_row + rows): their photo into `source`, their mask and picture into `band`.
    void Make(std::int32_t first_row, std::int32_t rows, TColor32* source, OutputBand& band)
    {
        const bool refines = first_row < refined_.last && first_row + rows > refined_.first;
        const std::int32_t least = refines ? std::max(fewest_part_rows, 2 * reach_) : fewest_part_rows;
        const std::int32_t part_rows =
            std::max(least, (rows + static_cast<std::int32_t>(threads_) - 1) / static_cast<std::int32_t>(threads_));
        const std::int32_t parts = (rows + part_rows - 1) / part_rows;
        weights_.resize(sizes::pixels(rows, width_));
        RunInParts(parts, refines ? std::min(threads_, most_refined_at_once) : threads_, [&](std::int32_t part) {
            const std::int32_t first = first_row + part * part_rows,
                               count = std::min(part_rows, first_row + rows - first);
            const std::size_t at = sizes::offset(first - first_row, width_), pixels = sizes::pixels(count, width_);
            held_.LoadRows(first, count, source + at);
            Weigh(first, count, weights_.data() + at);
            OutputsOfWeights(source + at, weights_.data() + at, pixels, false, band.mask.data() + at,
                             band.picture.data() + at);
        });
    }

private:
    void Weigh(std::int32_t first_row, std::int32_t rows, std::uint8_t* weights) const
    {
        std::fill_n(weights, sizes::pixels(rows, width_), std::uint8_t{0});
        const std::int32_t first = std::max(first_row, refined_.first);
        const std::int32_t last = std::min(first_row + rows, refined_.last);
        if (first >= last) return;
        const RowSpan read = RowsRead(first, last - first, reach_, height_);
        std::vector<TColor32> photo(sizes::pixels(read.last - read.first, width_));
        held_.LoadRows(read.first, read.last - read.first, photo.data());
        refine_.MakeRows(
            first, last - first, [&](std::int32_t y) { return regions_.RegionRow(y); },
            [&](std::int32_t y) { return photo.data() + sizes::offset(y - read.first, width_); },
            weights + sizes::offset(first - first_row, width_));
    }

    std::int32_t width_, height_;
    const RgbImage& held_;
    const KeptRegions& regions_;
    GuidedRefine refine_;
    std::int32_t reach_;
    unsigned threads_;
    RowSpan refined_{0, 0};  // the rows that may weigh above 0
    std::vector<std::uint8_t> weights_;
};

}  // namespace

PhotoStats RefinedHeldOutputs(PhotoJob& work, KeptRegions& regions, const RgbImage& held)
{
    RefinedBands bands(work, regions, held);
    BandOutputs outputs(work, 2);
    PhotoStats stats = work.NewStats();
    std::vector<TColor32> source(sizes::pixels(band_rows_made, held.Width()));
    for (std::int32_t first = 0; first < held.Height(); first += band_rows_made) {
        const std::int32_t rows = std::min(band_rows_made, held.Height() - first);
        OutputBand& band = outputs.Next(rows);
        bands.Make(first, rows, source.data(), band);
        work.RecordRows(stats, first, rows, source.data(), band.mask.data(),
                        [&](const PickedPixel& at) { return RegionFactsOf(regions, work.options, at); });
        outputs.Publish(first, source.data(), band);
    }
    outputs.Complete();
    return stats;
}
