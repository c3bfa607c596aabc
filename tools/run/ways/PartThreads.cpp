/*
 * Shares out the numbered parts of a run between the calling thread and helpers that sleep on a
 * condition variable between runs. Run sets up the shared state under the mutex, wakes the helpers
 * and takes parts itself, while an atomic counter gives each part to one thread. Calls of Run must
 * not overlap, as they would share that state.
 */
#include "tools/run/ways/PartThreads.h"

#include <algorithm>

PartThreads::PartThreads(unsigned threads)
{
    helpers_.Add(std::max(threads, 1u) - 1, [this] { Help(); });
}

PartThreads::~PartThreads()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    helpers_.Join();
}

void PartThreads::Run(std::int32_t parts, const Work& work)
{
    if (parts <= 0) return;
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        parts_ = parts;
        next_ = 0;
        failures_.assign(static_cast<std::size_t>(parts), nullptr);
        busy_ = helpers_.Running();
        ++run_;
    }
    changed_.notify_all();
    TakeParts();
    std::unique_lock lock(mutex_);
    // Waits even for helpers that got no part: one that wakes late still reads next_ and parts_,
    // which the next run resets.
    changed_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
    // Parts go on after a failure; the lowest-numbered one that failed is raised and the others
    // are dropped.
    for (const std::exception_ptr& failure : failures_)
        if (failure) std::rethrow_exception(failure);
}

void PartThreads::TakeParts()
{
    for (std::int32_t part; (part = next_++) < parts_;) {
        try {
            (*work_)(part);
        } catch (...) {
            failures_[static_cast<std::size_t>(part)] = std::current_exception();
        }
    }
}

void PartThreads::Help()
{
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || run_ != seen; });
        if (closing_) return;
        seen = run_;
        lock.unlock();
        TakeParts();
        lock.lock();
        if (--busy_ == 0) changed_.notify_all();
    }
}

void RunInParts(std::int32_t parts, unsigned threads, const PartThreads::Work& work)
{
    if (parts <= 0) return;
    PartThreads(std::min(std::max(threads, 1u), static_cast<unsigned>(parts))).Run(parts, work);
}
