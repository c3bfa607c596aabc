// A pick or sample low in the photo, on several cores: the photo is decoded in parts at once, the
// selection's rows in a strip of their own that starts first, and the rows down to the selection's
// band kept where they belong in one block. Once the selection's rows are in, it is read there,
// and the block's bands go to the outputs in order as they come, whose helpers make and encode
// them on every core, while the decoders go on. Rows below it that a part decodes before their
// turn wait in the block too; the others go on in band buffers, in order. No decoder ever waits
// for another part, so one that fails or never starts holds none up.
#include "base/Errors.h"
#include "base/ScopeExit.h"
#include "base/Sizes.h"
#include "base/Uncleared.h"
#include "pipeline/BandStore.h"
#include "tools/platform/Platform.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t bands_in_flight = 16;

class HeldFirst {
public:
    HeldFirst(PhotoJob& work, SelectionGathering& gathering, std::int32_t held_rows)
        : work_(work),
          gathering_(gathering),
          width_(static_cast<std::size_t>(work.photo.Width())),
          height_(work.photo.Height()),
          held_rows_(held_rows),
          selection_first_(std::min(gathering.FirstRow() / band_rows * band_rows, held_rows)),
          rows_(sizes::pixels(height_, work.photo.Width())),
          in_place_(static_cast<std::size_t>((height_ + band_rows - 1) / band_rows)),
          store_(bands_in_flight, sizes::pixels(band_rows, work.photo.Width())),
          helpers_(work)
    {
        // A page fault for every 4 kB of it would cost more than storing the rows.
        platform::PreferLargePages(rows_.data(), rows_.size() * sizeof(TColor32));
    }

    // From the decoders' threads.
    void Add(std::int32_t first_row, std::int32_t rows, const TColor32* source)
    {
        std::unique_lock lock(mutex_);
        if (first_row >= held_rows_ && first_row == next_row_ && started_ && !handing_on_) {
            // Its turn: on through a band buffer, where the rows below the selection need not stay.
            handing_on_ = true;
            lock.unlock();
            TColor32* band = store_.Take(0);
            std::copy_n(source, sizes::pixels(rows, static_cast<std::int32_t>(width_)), band);
            outputs_->PublishSource(first_row, rows, band);
            lock.lock();
            next_row_ += rows;
            lock.unlock();
            return HandOnInPlace();
        }
        lock.unlock();
        std::copy_n(source, sizes::pixels(rows, static_cast<std::int32_t>(width_)), RowsAt(first_row));
        lock.lock();
        if (first_row >= selection_first_ && first_row < held_rows_) selection_in_ += rows;
        in_place_[static_cast<std::size_t>(first_row / band_rows)] = true;
        if (handing_on_) return;  // the one handing on takes it
        handing_on_ = true;
        lock.unlock();
        HandOnInPlace();
    }

    WantedRows SelectionRows() const { return {selection_first_, held_rows_}; }

    PhotoStats Finish()
    {
        if (!outputs_ || next_row_ < height_) throw Exception("the photo's rows did not all come");
        outputs_->Complete();
        PhotoStats stats = *stats_;
        helpers_.AddCounts(stats);
        return stats;
    }

private:
    TColor32* RowsAt(std::int32_t row) { return rows_.data() + static_cast<std::size_t>(row) * width_; }

    // Hands on what is in place and due, until nothing is; with handing_on_ set, which it clears.
    void HandOnInPlace()
    {
        std::unique_lock lock(mutex_);
        const TScopeExit cleared([&] {
            if (!lock.owns_lock()) lock.lock();
            handing_on_ = false;
        });
        for (;;) {
            if (!started_ && selection_in_ == held_rows_ - selection_first_) {
                lock.unlock();
                Start();
                lock.lock();
                started_ = true;
                continue;
            }
            const auto in_place = [&](std::int32_t row) {
                return row < height_ && in_place_[static_cast<std::size_t>(row / band_rows)];
            };
            if (!started_ || !in_place(next_row_)) return;
            // All that is in place as one run, so that a decoder does not wait on the outputs a band at a time.
            const std::int32_t first_row = next_row_;
            std::int32_t end_row = first_row;
            while (in_place(end_row)) end_row = std::min(end_row + band_rows, height_);
            lock.unlock();
            outputs_->PublishSource(first_row, end_row - first_row, RowsAt(first_row));
            lock.lock();
            next_row_ = end_row;
        }
    }

    // The selection, read from its rows, and the outputs, which get the rows in order from the top.
    void Start()
    {
        for (std::int32_t first = gathering_.FirstRow() / band_rows * band_rows; first < held_rows_;
             first += band_rows) {
            gathering_.AddRows(first, std::min(band_rows, held_rows_ - first), work_.photo.Width(), RowsAt(first));
            if (first + band_rows > gathering_.LastRow()) break;
        }
        work_.selection = gathering_.Selection();
        stats_.emplace(work_.NewStats());
        const auto make = [this](const OutputBand& band, TColor32* mask, TColor32* picture) {
            work_.Scanner().Scan(band.source, static_cast<std::size_t>(band.rows) * width_, mask, picture);
            work_.RecordRows(*stats_, band.first_row, band.rows, band.source, mask);
        };
        const auto done = [this](const TColor32* source) {
            const std::less<const TColor32*> before;
            if (before(source, rows_.data()) || !before(source, rows_.data() + rows_.size())) store_.Give(source);
        };
        outputs_.emplace(work_, bands_in_flight, BandMaking{make, done}, work_.JpegWorkers());
        outputs_->ScanAheadWhereItPays(helpers_, work_.JpegWorkers());
    }

    PhotoJob& work_;
    SelectionGathering& gathering_;
    const std::size_t width_;
    const std::int32_t height_, held_rows_;
    const std::int32_t selection_first_;               // the first row of the selection's bands, held
    std::vector<TColor32, Uncleared<TColor32>> rows_;  // touched only where rows are held
    std::vector<bool> in_place_;                       // bands held in rows_
    BandStore store_;
    std::mutex mutex_;
    std::int32_t selection_in_ = 0, next_row_ = 0;
    bool started_ = false, handing_on_ = false;
    std::optional<PhotoStats> stats_;
    ScanningHelpers helpers_;
    std::optional<BandOutputs> outputs_;  // last: its threads end before what they use goes
};

}  // namespace

bool HoldsFirstInParts(const PhotoJob& work, std::int32_t held_rows)
{
    const std::uint64_t whole = std::uint64_t(work.photo.Width()) * std::uint64_t(work.photo.Height()) * 4;
    return !work.photo.DecodedWhole() && work.photo.DecodeParts() > 1 && work.JpegWorkers() > 0 &&
           held_rows >= work.photo.Height() / 2 && whole <= work.spare_bytes;
}

PhotoStats HeldFirstInParts(PhotoJob& work, SelectionGathering& gathering, std::int32_t held_rows)
{
    HeldFirst held(work, gathering, held_rows);
    work.photo.DecodeBandsInParts(
        [&](int, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            held.Add(first_row, rows, source);
            return true;
        },
        0, held.SelectionRows());
    return held.Finish();
}
