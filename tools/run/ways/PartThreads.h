// Threads that make the parts of a band beside the thread that asks, started once for a photo:
// a band is made in a few milliseconds, and starting a dozen threads for each costs a good part
// of that. A band that wants n helpers calls the first n threads, always the same ones, so that
// the memory each one's allocator keeps for the next band is kept by no more threads than work.
#pragma once

#include "base/Threads.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class PartThreads {
public:
    // Up to `count` threads; fewer where the system refuses some.
    explicit PartThreads(unsigned count);
    ~PartThreads();
    PartThreads(const PartThreads&) = delete;
    PartThreads& operator=(const PartThreads&) = delete;

    unsigned Count() const { return static_cast<unsigned>(threads_.Running()); }
    // Runs `work` on this thread and on up to `helpers` of the threads at once, and returns once
    // every run of it has returned. `work` must not throw; each run takes what is left to do.
    void Run(unsigned helpers, const std::function<void()>& work);

private:
    struct Seat {
        std::condition_variable called_changed;
        bool called = false;
    };

    void Serve();

    std::mutex mutex_;
    std::vector<Seat> seats_;  // one a thread
    std::atomic<unsigned> next_seat_ = 0;
    std::condition_variable finished_;
    const std::function<void()>* work_ = nullptr;
    unsigned running_ = 0;  // threads at the work
    bool closing_ = false;
    threads::Workers threads_;  // last: they end before what they work with goes
};
