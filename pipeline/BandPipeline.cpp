/*
 * Passes bands through a ring of slots from the publishing thread to one consumer thread. NextFree
 * lends a slot, Publish hands it over, Run consumes the slots in order, and Finish waits for the
 * rest. One mutex guards the counters and flags that both threads share.
 */
#include "pipeline/BandPipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

BandPipeline::BandPipeline(Consume consume, std::size_t bands)
    : bands_(std::max<std::size_t>(bands, 1)), consume_(std::move(consume))
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // The system refused a thread (a limit on processes): each band is consumed as it is
        // published, on the caller's thread.
    } catch (const std::bad_alloc&) {
        // Likewise for a limit on memory.
    }
}

BandPipeline::~BandPipeline()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

BandPipeline::Band& BandPipeline::NextFree()
{
    std::unique_lock lock(mutex_);
    // Both counters only grow. With 4 slots, 6 published and 2 consumed, this waits until band 2
    // is consumed, then lends its slot, 6 % 4 = 2.
    changed_.wait(lock, [this] { return error_ || published_ - consumed_ < bands_.size(); });
    if (error_) std::rethrow_exception(error_);
    return bands_[published_ % bands_.size()];
}

void BandPipeline::Publish()
{
    if (!thread_.joinable()) {
        consume_(bands_[published_ % bands_.size()]);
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
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
}

void BandPipeline::Run() noexcept
{
    for (;;) {
        const Band* band = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return abandoned_ || closed_ || published_ > consumed_; });
            // Closing lets the bands still waiting be consumed first; abandoning drops them.
            if (abandoned_ || published_ == consumed_) return;
            band = &bands_[consumed_ % bands_.size()];
        }
        try {
            // Runs unlocked, so the publisher can fill other slots meanwhile; this one stays
            // reserved because consumed_ rises only afterwards.
            consume_(*band);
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
