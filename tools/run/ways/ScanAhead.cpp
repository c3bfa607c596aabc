/*
 * Weighs bands of pixels on helper threads and hands the weights back in the order the bands were
 * added. A band's number is its absolute place in that order; `bands_` starts at band `done_`, so
 * band i sits at `bands_[i - done_]`. Add() queues, Help() fills slot i % size through ScanInto(),
 * Take() waits for the result and Done() moves the window of slots on. One mutex guards the queue,
 * states and counters, and is released while pixels are weighed.
 */
#include "tools/run/ways/ScanAhead.h"

#include <algorithm>

// At least one slot is kept, since band numbers are taken modulo the slot count.
ScanAhead::ScanAhead(NewScanner new_scanner, std::size_t helpers, std::size_t slots, const threads::AnyStart& start)
    : new_scanner_(std::move(new_scanner)), slots_(std::max<std::size_t>(slots, 1))
{
    helpers_.Add(
        helpers, [this] { Help(); }, start);
}

// Bands still queued are dropped, but one being weighed is finished first, so its source must
// outlive this call.
ScanAhead::~ScanAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    helpers_.Join();
}

void ScanAhead::Add(const TColor32* source, std::size_t pixels)
{
    {
        const std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        const bool helped = helpers_.Running() > 0;
        bands_.push_back({source, pixels, helped ? State::queued : State::unqueued});
        if (helped) waiting_.push_back(added_);
        ++added_;
    }
    posted_.notify_one();
}

// The band must have been added already: `bands_` is indexed without waiting for it. The pointer
// holds until the band's Done(), after which its slot may be refilled.
const std::uint8_t* ScanAhead::Take()
{
    std::unique_lock lock(mutex_);
    const std::size_t index = taken_++;
    if (bands_[index - done_].state == State::unqueued) {
        bands_[index - done_].state = State::scanning;
        const Band band = bands_[index - done_];
        lock.unlock();
        try {
            if (!own_scanner_) own_scanner_ = new_scanner_();
            ScanInto(*own_scanner_, index, band);
        } catch (...) {
            lock.lock();
            // Left at `scanning`, the band would keep Done() waiting for ever.
            bands_[index - done_].state = State::scanned;
            throw;
        }
        lock.lock();
        bands_[index - done_].state = State::scanned;
    }
    changed_.wait(lock, [&] { return bands_[index - done_].state == State::scanned || index >= failed_from_; });
    if (index >= failed_from_) std::rethrow_exception(failure_);
    return slots_[index % slots_.size()].data();
}

void ScanAhead::Done()
{
    bool freed_for_waiting = false;
    {
        std::unique_lock lock(mutex_);
        // A band given up unscanned still waits for the helper that may be reading it.
        changed_.wait(
            lock, [&] { return bands_.front().state == State::scanned || bands_.front().state == State::unqueued; });
        bands_.pop_front();
        ++done_;
        // A band done with but never taken is skipped by the next Take().
        taken_ = std::max(taken_, done_);
        // Only the band that waited for this slot may start now; the others waited for none.
        freed_for_waiting = !waiting_.empty() && waiting_.front() == done_ - 1 + slots_.size();
    }
    if (freed_for_waiting) posted_.notify_one();
}

void ScanAhead::ScanInto(RowScanner& scanner, std::size_t index, const Band& band)
{
    // Band `index` alone uses its slot until it is done with.
    std::vector<std::uint8_t>& weights = slots_[index % slots_.size()];
    weights.resize(band.pixels);
    scanner.Weights(band.source, band.pixels, weights.data());
}

// The first failure is raised from the band where it happened on.
void ScanAhead::Fail(const std::exception_ptr& failure, std::size_t index)
{
    if (!failure_) failure_ = failure;
    // If band 5 fails and then band 3, still being weighed, fails too, bands from 3 on raise band
    // 5's exception.
    failed_from_ = std::min(failed_from_, index);
}

void ScanAhead::Help() noexcept
{
    std::unique_ptr<RowScanner> scanner;
    std::exception_ptr failed;
    try {
        scanner = new_scanner_();
    } catch (...) {
        failed = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    // `failure_` is set from here on, so the loop never uses the null scanner, yet still marks
    // bands scanned for Done().
    if (failed) Fail(failed, 0);
    for (;;) {
        // The oldest band waiting is the first whose slot frees.
        posted_.wait(lock,
                     [&] { return stopping_ || (!waiting_.empty() && waiting_.front() < done_ + slots_.size()); });
        if (stopping_) return;
        const std::size_t index = waiting_.front();
        waiting_.pop_front();
        bands_[index - done_].state = State::scanning;
        // Bands leave `waiting_` in ascending order, so one skipped here follows the failed one,
        // and Take() raises instead of returning its unfilled slot.
        if (!failure_) {
            const Band band = bands_[index - done_];
            lock.unlock();
            try {
                ScanInto(*scanner, index, band);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed) Fail(failed, index);
        }
        bands_[index - done_].state = State::scanned;
        changed_.notify_all();
    }
}
