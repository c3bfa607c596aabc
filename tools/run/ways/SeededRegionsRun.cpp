// --connected alone, with a hard mask: one look at the rows follows the seeds as the rows come
// (KeptRegions::FollowSeeds), and the encoding thread makes each band's outputs once its rows
// are settled. Until then the decoded bands are held, as are the labels of their runs: up to
// five eighths of a byte a pixel for the bands (never fewer than four of them) and an eighth
// for the runs, within the byte a pixel that --connected may take beyond the default. A region
// that goes on longer without reaching a seed (a seed low in a tall region, say) stops the
// following: the work then goes on in two looks, the rest of the first only finding the mask, on
// the decoders of the parts as in TwoLooks, and the rows not held coming from a second decode.
#include "base/Sizes.h"
#include "pipeline/BandStore.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/RegionWork.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace {

class SeededRegions {
public:
    explicit SeededRegions(PhotoJob& work)
        : work_(work),
          width_(work.photo.Width()),
          height_(work.photo.Height()),
          pixels_(sizes::product(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_))),
          band_pixels_(sizes::product(static_cast<std::uint64_t>(width_), band_rows)),
          // No more than the photo's bands, which a size counts.
          slots_(static_cast<std::size_t>(std::min<std::uint64_t>(MaxBands(), height_ / band_rows + 1))),
          regions_(width_, height_, work.selection.ranges, {work.photo.DecodeParts()}, work.RegionScanners()),
          store_(slots_, band_pixels_),
          stats_(work.NewStats())
    {
        regions_.FollowSeeds(SeedPoints(work.options));
        outputs_.emplace(work, slots_,
                         BandMaking{[this](const OutputBand& band, TColor32* mask, TColor32* picture) {
                                        MakeRegionBand(work_, regions_, stats_, band.first_row, band.rows, band.source,
                                                       mask, picture);
                                    },
                                    [this](const TColor32* source) { store_.Give(source); }},
                         work.JpegWorkers(work.photo.DecodedWhole()));
    }

    PhotoStats Run()
    {
        const std::uint64_t max_held_runs = std::max<std::uint64_t>(pixels_ / 8 / SeededRegionsByRows::bytes_per_run,
                                                                    sizes::product(4 * band_rows, width_ / 2 + 1));
        work_.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            regions_.AddRows(first_row, rows, source);
            CheckSeedsIn(regions_, work_.options, first_row, rows);
            TColor32* pixels = regions_.HeldRuns() <= max_held_runs ? store_.Take(held_.size()) : nullptr;
            if (!pixels) {
                StopFollowingAt(first_row, rows);
                return false;
            }
            held_.push_back({first_row, rows, Copy(source, rows, pixels)});
            PublishSettled();
            return true;
        });
        if (decode_again_from_ < height_) FinishInTwoLooks();
        outputs_->Complete();
        return stats_;
    }

private:
    struct HeldBand {
        std::int32_t first_row, rows;
        TColor32* pixels;
    };

    std::uint64_t MaxBands() const
    {
        const std::uint64_t band_bytes = std::max<std::uint64_t>(band_pixels_ * sizeof(TColor32), 1);
        return std::max<std::uint64_t>(pixels_ / 8 * 5 / band_bytes, 4);
    }

    TColor32* Copy(const TColor32* source, std::int32_t rows, TColor32* to) const
    {
        std::copy_n(source, sizes::pixels(rows, width_), to);
        return to;
    }

    void PublishSettled()
    {
        for (; !held_.empty() && held_.front().first_row + held_.front().rows <= regions_.SettledRows();
             held_.pop_front())
            outputs_->PublishSource(held_.front().first_row, held_.front().rows, held_.front().pixels);
    }

    // The band of rows [first_row, first_row + rows) is neither made nor held.
    void StopFollowingAt(std::int32_t first_row, std::int32_t rows)
    {
        decode_again_from_ = first_row;
        look_on_from_ = first_row + rows;
    }

    // The rest of the first look only finds the mask, and the parts' decoders share it; the rows not
    // held come from a second decode.
    void FinishInTwoLooks()
    {
        regions_.StopFollowingSeeds();
        work_.photo.DecodeBandsInParts(
            [&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                regions_.AddRows(first_row, rows, source, part);
                CheckSeedsIn(regions_, work_.options, first_row, rows);
                return true;
            },
            look_on_from_);
        regions_.KeepSeeded(SeedPoints(work_.options));
        PublishSettled();
        work_.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            if (first_row >= decode_again_from_)
                outputs_->PublishSource(first_row, rows, Copy(source, rows, store_.Take(0)));
            return true;
        });
    }

    PhotoJob& work_;
    const std::int32_t width_, height_;
    const std::uint64_t pixels_;
    const std::size_t band_pixels_, slots_;
    KeptRegions regions_;
    BandStore store_;
    PhotoStats stats_;
    std::deque<HeldBand> held_;  // decoded, their rows not yet settled
    // Once following stopped: the first row neither made nor held, and the first row that the
    // first look has not seen.
    std::int32_t decode_again_from_ = height_, look_on_from_ = height_;
    std::optional<BandOutputs> outputs_;  // last: its encoding thread ends before what it works with goes
};

}  // namespace

PhotoStats SeededRegionsRun(PhotoJob& work)
{
    return SeededRegions(work).Run();
}
