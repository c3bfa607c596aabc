// Bands made into a mask and a picture by helper threads while the rows go on coming: those of a
// photo whose colours are managed, as working out the colours each pixel shows costs more than
// decoding it, and the second look of a held photo. Each band's rows are copied (or loaded by
// the helper), made by whichever helper is free, and handed on in their order, a few bands
// behind.
#pragma once

#include "base/Threads.h"
#include "engine/pixels/Color32.h"
#include "tools/run/ways/BandOutputs.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class ScanAhead {
public:
    struct Band {
        std::int32_t first_row = 0, rows = 0;
        std::vector<TColor32> source, mask, picture;
        const TColor32* held = nullptr;  // rows that stay where they are, in place of source
        const TColor32* Source() const { return held ? held : source.data(); }
    };
    // Takes each band once made, in order, on the thread that adds them; may swap its vectors
    // for others.
    using Ready = std::function<void(Band& band)>;
    // Fills the band's mask and picture from its source (its source too where Add was given
    // none). `maker` is 1 to `helpers` for the helpers, 0 for the caller where none could start.
    using Make = std::function<void(std::size_t maker, Band& band)>;

    // Bands of `width` pixels a row, made by at least one helper, in `slots` bands at once (at
    // least helpers + 1; by default helpers + 2).
    ScanAhead(std::int32_t width, std::size_t helpers, Make make, Ready ready, std::size_t slots = 0);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // A decoded band, copied, or none for `make` to load; raises what making an earlier band
    // raised.
    void Add(std::int32_t first_row, std::int32_t rows, const TColor32* source = nullptr);
    // A band of rows that stay where they are until it is handed on.
    void AddHeld(std::int32_t first_row, std::int32_t rows, const TColor32* held);
    // Hands on every band left.
    void Finish();

private:
    void Add(std::int32_t first_row, std::int32_t rows, const TColor32* source, bool held);

    struct Slot {
        Band band;
        bool scanned = false;
    };

    void HandOnOldest(std::unique_lock<std::mutex>& lock);
    void Help();

    std::int32_t width_;
    std::size_t helpers_started_ = 0;
    Make make_;
    Ready ready_;
    std::vector<Slot> slots_;  // band i in slot i % size
    std::size_t added_ = 0, handed_on_ = 0;
    std::deque<std::size_t> waiting_;  // slots to scan
    std::mutex mutex_;
    std::condition_variable posted_, scanned_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    threads::Workers helpers_;  // last: the threads end before what they work with goes
};

// Hands a made band on to the outputs, its vectors swapped for the outputs' own, once `record`
// has counted its rows.
using RecordMade = std::function<void(const ScanAhead::Band& band, const TColor32* mask)>;
void PublishMade(BandOutputs& outputs, ScanAhead::Band& made, const RecordMade& record);
