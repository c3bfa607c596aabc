// The bands of a photo whose colours are managed, weighed by helper threads where they were
// decoded: working out the colours each pixel shows costs more than decoding it, and more than
// the encoding thread has to spare. The decoding thread adds each band as it comes and goes on;
// a free helper weighs its pixels into a slot; the encoding thread takes the bands' weights in
// their order, makes the mask and picture of them as it makes an untagged photo's, and says
// when it is done with each band, which frees its slot.
#pragma once

#include "base/Threads.h"
#include "engine/regions/KeptRegions.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

    // At most `slots` bands are weighed and not done with; where no helper could start, the
    // encoding thread weighs each band as it takes it.
    ScanAhead(NewScanner new_scanner, std::size_t helpers, std::size_t slots,
              const threads::AnyStart& start = threads::StartThread{});
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // A decoded band, which must stay where it is until it is done with; raises what weighing
    // an earlier band raised.
    void Add(const TColor32* source, std::size_t pixels);
    // The weights of the oldest band not taken yet, once weighed; raises what weighing it raised.
    const std::uint8_t* Take();
    // The oldest band not done with yet, taken or not, is done with.
    void Done();

private:
    enum class State { queued, unqueued, scanning, scanned };
    struct Band {
        const TColor32* source;
        std::size_t pixels;
        State state;
    };
    void Help() noexcept;
    void Fail(const std::exception_ptr& failure, std::size_t index);  // with the lock held
    // Weighs band `index` into its slot; with the lock released.
    void ScanInto(RowScanner& scanner, std::size_t index, const Band& band);

    NewScanner new_scanner_;
    std::unique_ptr<RowScanner> own_scanner_;       // the encoding thread's, where no helper started
    std::vector<std::vector<std::uint8_t>> slots_;  // band i's weights in slot i % size
    std::deque<Band> bands_;                        // from the oldest not done with
    std::size_t added_ = 0, taken_ = 0, done_ = 0;
    std::deque<std::size_t> waiting_;  // bands to scan
    std::mutex mutex_;
    std::condition_variable posted_, changed_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::size_t failed_from_ = std::numeric_limits<std::size_t>::max();  // the bands that raise it
    threads::Workers helpers_;  // last: the threads end before what they work with goes
};
