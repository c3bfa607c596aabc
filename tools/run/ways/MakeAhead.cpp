/*
 * Runs a ring of slots through which bands pass from the adding thread to the helpers and back, in
 * the order they were added. Add first hands on finished bands, waiting for the oldest if the ring
 * is full, then queues the new one. The mutex guards the queue, flags and counts, while making and
 * handing on run unlocked. Finish must come before destruction, which drops bands still queued.
 */
#include "tools/run/ways/MakeAhead.h"

#include "tools/run/ways/BandOutputs.h"

#include <algorithm>

MakeAhead::MakeAhead(std::int32_t width, std::size_t helpers, Make make, Ready ready, std::size_t slots,
                     const threads::AnyStart& start)
    : width_(width),
      make_(std::move(make)),
      ready_(std::move(ready)),
      slots_(slots == 0 ? helpers + 2 : std::max(slots, helpers + 1))
{
    helpers_.Add(
        helpers, [this] { Help(); }, start);
}

MakeAhead::~MakeAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    helpers_.Join();
}

void MakeAhead::Add(std::int32_t first_row, std::int32_t rows)
{
    Add(first_row, rows, nullptr);
}

void MakeAhead::AddHeld(std::int32_t first_row, std::int32_t rows, const TColor32* held)
{
    Add(first_row, rows, held);
}

void MakeAhead::Add(std::int32_t first_row, std::int32_t rows, const TColor32* held)
{
    std::unique_lock lock(mutex_);
    while (handed_on_ < added_ && slots_[handed_on_ % slots_.size()].scanned) HandOnOldest(lock);
    if (added_ - handed_on_ == slots_.size()) HandOnOldest(lock);
    Slot& slot = slots_[added_ % slots_.size()];
    // No helper can touch this slot until its index is queued, so its buffers are resized
    // unlocked.
    lock.unlock();
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_);
    slot.band.first_row = first_row;
    slot.band.rows = rows;
    slot.band.held = held;
    slot.band.source.resize(held ? 0 : pixels);
    slot.band.mask.resize(pixels);
    slot.band.picture.resize(pixels);
    slot.scanned = false;
    lock.lock();
    if (helpers_.Running() == 0) {
        lock.unlock();
        make_(0, slot.band);
        lock.lock();
        slot.scanned = true;
    } else {
        waiting_.push_back(added_ % slots_.size());
        posted_.notify_one();
    }
    ++added_;
}

void MakeAhead::Finish()
{
    std::unique_lock lock(mutex_);
    while (handed_on_ < added_) HandOnOldest(lock);
}

// Waits for the oldest band, then hands it on with the lock released.
void MakeAhead::HandOnOldest(std::unique_lock<std::mutex>& lock)
{
    Slot& slot = slots_[handed_on_ % slots_.size()];
    // A failure in any band ends the wait, since a failed band's slot is never marked scanned.
    scanned_.wait(lock, [&] { return slot.scanned || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    lock.unlock();
    ready_(slot.band);
    lock.lock();
    // Counted only after ready_ returns; the slot counts as taken until then.
    ++handed_on_;
}

void MakeAhead::Help()
{
    std::unique_lock lock(mutex_);
    // Counting from 1 leaves 0 for the adding thread.
    const std::size_t maker = ++helpers_started_;
    for (;;) {
        posted_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Slot& slot = slots_[waiting_.front()];
        waiting_.pop_front();
        lock.unlock();
        try {
            make_(maker, slot.band);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            scanned_.notify_all();
            continue;
        }
        lock.lock();
        slot.scanned = true;
        scanned_.notify_all();
    }
}

void PublishMade(BandOutputs& outputs, MakeAhead::Band& made, const RecordMade& record)
{
    OutputBand& band = outputs.Next(made.rows);
    std::swap(band.mask, made.mask);
    std::swap(band.picture, made.picture);
    // After the swap the new mask is in the outputs' band, while made holds that band's former
    // buffers for reuse.
    record(made, band.mask.data());
    outputs.Publish(made.first_row, made.Source(), band);
}
