// The bands of a photo whose colours are managed, scanned by helper threads where they were
// decoded: working out the colours each pixel shows costs more than decoding it, and more than
// the encoding thread has to spare. The decoding thread adds each band as it comes and goes on;
// a free helper scans it into the mask and picture of a slot; the encoding thread takes the
// bands in their order and says when it is done with each, which frees its slot.
#pragma once

#include "base/Threads.h"
#include "engine/regions/KeptRegions.h"
#include "tools/run/ways/BandOutputs.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class ScanAhead {
public:
    // Each helper makes its scanner first, so that what scanners share is worked out while the
    // first bands decode.
    using NewScanner = std::function<std::unique_ptr<RowScanner>()>;

    // At most `slots` bands are scanned and not done with; where no helper could start, the
    // encoding thread scans each band as it takes it.
    ScanAhead(NewScanner new_scanner, std::size_t helpers, std::size_t slots,
              const threads::AnyStart& start = threads::StartThread{});
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // A decoded band, which must stay where it is until it is done with; raises what scanning
    // an earlier band raised.
    void Add(const TColor32* source, std::size_t pixels);
    // The oldest band not taken yet, once scanned; raises what scanning it raised.
    MadeRows Take();
    // The oldest band not done with yet, taken or not, is done with.
    void Done();

private:
    enum class State { queued, unqueued, scanning, scanned };
    struct Band {
        const TColor32* source;
        std::size_t pixels;
        State state;
    };
    struct Rows {
        std::vector<TColor32> mask, picture;
    };

    void Help() noexcept;
    void Fail(const std::exception_ptr& failure, std::size_t index);  // with the lock held
    // Scans band `index` into its slot's rows; with the lock released.
    void ScanInto(RowScanner& scanner, std::size_t index, const Band& band);

    NewScanner new_scanner_;
    std::unique_ptr<RowScanner> own_scanner_;  // the encoding thread's, where no helper started
    std::vector<Rows> slots_;                  // band i in slot i % size
    std::deque<Band> bands_;                   // from the oldest not done with
    std::size_t added_ = 0, taken_ = 0, done_ = 0;
    std::deque<std::size_t> waiting_;  // bands to scan
    std::mutex mutex_;
    std::condition_variable posted_, changed_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::size_t failed_from_ = std::numeric_limits<std::size_t>::max();  // the bands that raise it
    threads::Workers helpers_;  // last: the threads end before what they work with goes
};
