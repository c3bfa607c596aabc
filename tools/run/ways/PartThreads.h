// Threads that take the parts of one run after another: the work of a run is cut in parts,
// which the threads and the caller take as they come. Kept for many runs, the same few threads
// keep their working memory from run to run, where threads started for each run would each
// take fresh memory (and its page faults) from the heap.
#pragma once

#include "base/Threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class PartThreads {
public:
    using Work = std::function<void(std::int32_t part)>;

    // The caller and up to threads - 1 more (fewer where the system refuses them).
    explicit PartThreads(unsigned threads);
    ~PartThreads();
    PartThreads(const PartThreads&) = delete;
    PartThreads& operator=(const PartThreads&) = delete;

    // work(part) for each part of [0, parts), the caller among those that take them; returns
    // once every part is done, raising what a part raised.
    void Run(std::int32_t parts, const Work& work);

private:
    void TakeParts();
    void Help();

    std::mutex mutex_;
    std::condition_variable changed_;
    const Work* work_ = nullptr;
    std::int32_t parts_ = 0;
    std::atomic<std::int32_t> next_ = 0;
    std::vector<std::exception_ptr> failures_;
    std::uint64_t run_ = 0;  // counts the runs begun
    std::size_t busy_ = 0;   // helpers still on the run
    bool closing_ = false;
    threads::Workers helpers_;  // last: started once the rest is ready
};

// work(part) for each part of [0, parts), on up to `threads` threads started for it, this one
// among them. Raises what a part raised.
void RunInParts(std::int32_t parts, unsigned threads, const PartThreads::Work& work);
