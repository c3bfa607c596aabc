/*
 * Passes slots from a producer to a consumer thread by two running counts, whose difference is the
 * number of bands waiting. The producer repeats NextFree, filling and Publish, then calls Finish;
 * Run consumes in the same order. One mutex and one condition variable serve both sides.
 */
#include "pipeline/BandPipeline.h"

#include <algorithm>

BandPipeline::BandPipeline(Consume consume, std::size_t bands)
    : bands_(std::max<std::size_t>(bands, 1)), consume_(std::move(consume))
{
    // Where the system refuses the thread, each band is consumed as it is published, on the
    // caller's thread.
    thread_.Add(1, [this] { Run(); });
}

BandPipeline::~BandPipeline()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    thread_.Join();
}

std::size_t BandPipeline::NextFree()
{
    std::unique_lock lock(mutex_);
    // With 4 slots, 6 published and 2 consumed, the producer waits; the third band consumed frees
    // slot 6 % 4 = 2.
    changed_.wait(lock, [this] { return error_ || published_ - consumed_ < bands_; });
    if (error_) std::rethrow_exception(error_);
    return published_ % bands_;
}

void BandPipeline::Publish()
{
    if (thread_.Running() == 0) {
        consume_(published_ % bands_);
        ++published_;
        ++consumed_;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++published_;
    }
    changed_.notify_all();
}

void BandPipeline::Finish()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    thread_.Join();
    if (error_) std::rethrow_exception(error_);
}

void BandPipeline::Run() noexcept
{
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return abandoned_ || closed_ || published_ > consumed_; });
            // Closing alone does not end the loop while bands wait; abandoning does.
            if (abandoned_ || published_ == consumed_) return;
            slot = consumed_ % bands_;
        }
        try {
            // Runs unlocked, so that other slots can be filled meanwhile; this one stays taken
            // until consumed_ rises.
            consume_(slot);
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++consumed_;
        }
        changed_.notify_all();
    }
}
