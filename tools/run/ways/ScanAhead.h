// The bands of a photo whose colours are managed, scanned by helper threads where they were
// decoded: working out the colours each pixel shows costs more than decoding it, and more than
// the encoding thread has to spare. The decoding thread adds each band as it comes and goes on;
// a free helper scans it into a slot's mask and picture; the encoding thread takes the bands in
// their order and says when it is done with each, which frees its slot.
#pragma once

#include "base/Threads.h"
#include "tools/run/PhotoScanner.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class ScanAhead {
public:
    // At most `slots` bands are added and not done with; where no helper could start, the
    // encoding thread scans each band as it takes it.
    ScanAhead(PhotoJob& work, std::size_t helpers, std::size_t slots);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // A decoded band, which must stay where it is until it is done with; waits for a free slot,
    // and raises what scanning an earlier band raised.
    void Add(const TColor32* source, std::size_t pixels);
    // The oldest band not taken yet, once scanned; raises what scanning it raised.
    MadeRows Take();
    // The oldest band not done with yet, taken or not, is done with.
    void Done();

private:
    enum class State { free, queued, unqueued, scanning, scanned };
    struct Slot {
        const TColor32* source = nullptr;
        std::size_t pixels = 0;
        std::vector<TColor32> mask, picture;
        State state = State::free;
    };

    void Help();

    PhotoJob& work_;
    std::vector<std::unique_ptr<PhotoScanner>> scanners_;  // one a helper
    std::size_t helpers_started_ = 0;
    std::vector<Slot> slots_;  // band i in slot i % size
    std::size_t added_ = 0, taken_ = 0, done_ = 0;
    std::deque<Slot*> waiting_;  // to scan
    std::mutex mutex_;
    std::condition_variable posted_, changed_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    threads::Workers helpers_;  // last: the threads end before what they work with goes
};
