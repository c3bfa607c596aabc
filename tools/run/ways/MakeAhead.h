// Bands made into a mask and a picture by helper threads, several at once, and handed on in
// their order from the thread that adds them: the rows held already (a turned photo, the rows
// before a pick) and the second look of a photo held for --filter. Each band's rows stay where
// they are held, or are loaded into the band by the helper that makes it.
#pragma once

#include "base/Threads.h"
#include "engine/pixels/Color32.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class BandOutputs;

class MakeAhead {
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
    // Fills the band's mask and picture from its rows (its source too where Add loads them). `maker` is 1 to `helpers`
    // for the helpers, 0 for the caller where none could start.
    using Make = std::function<void(std::size_t maker, Band& band)>;

    // Bands of `width` pixels a row, made by at least one helper, in `slots` bands at once (at
    // least helpers + 1; by default helpers + 2).
    MakeAhead(std::int32_t width, std::size_t helpers, Make make, Ready ready, std::size_t slots = 0,
              const threads::AnyStart& start = threads::StartThread{});
    ~MakeAhead();
    MakeAhead(const MakeAhead&) = delete;
    MakeAhead& operator=(const MakeAhead&) = delete;

    // A band whose rows `make` loads into its source; raises what making an earlier band raised.
    void Add(std::int32_t first_row, std::int32_t rows);
    // A band of rows that stay where they are until it is handed on.
    void AddHeld(std::int32_t first_row, std::int32_t rows, const TColor32* held);
    // Hands on every band left.
    void Finish();

private:
    void Add(std::int32_t first_row, std::int32_t rows, const TColor32* held);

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
using RecordMade = std::function<void(const MakeAhead::Band& band, const TColor32* mask)>;
void PublishMade(BandOutputs& outputs, MakeAhead::Band& made, const RecordMade& record);
