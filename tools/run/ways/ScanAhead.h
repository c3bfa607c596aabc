// The bands of a photo whose colours are managed, scanned by helper threads while the decoding
// goes on: working out the colours each pixel shows costs more than decoding it. Each band's
// rows are copied, scanned by whichever helper is free, and handed on in their order, a few
// bands behind the decoding.
#pragma once

#include "base/Threads.h"
#include "tools/run/PhotoScanner.h"
#include "tools/run/ways/PhotoJob.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ScanAhead {
public:
    struct Band {
        std::int32_t first_row = 0, rows = 0;
        std::vector<TColor32> source, mask, picture;
    };
    // Takes each band once scanned, in order, on the thread that adds them; may swap its
    // vectors for others.
    using Ready = std::function<void(Band& band)>;

    // At least one helper; the caller scans a band itself where none could start.
    ScanAhead(PhotoJob& work, std::size_t helpers, Ready ready);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // A decoded band; raises what scanning an earlier band raised.
    void Add(std::int32_t first_row, std::int32_t rows, const TColor32* source);
    // Hands on every band left.
    void Finish();

private:
    struct Slot {
        Band band;
        bool scanned = false;
    };

    void HandOnOldest(std::unique_lock<std::mutex>& lock);
    void Help();

    PhotoJob& work_;
    std::int32_t width_;
    std::vector<std::unique_ptr<PhotoScanner>> scanners_;  // one a helper
    std::size_t helpers_started_ = 0;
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
