#include "tools/run/ways/ScanAhead.h"

#include <algorithm>

ScanAhead::ScanAhead(PhotoJob& work, std::size_t helpers, std::size_t slots)
    : work_(work), slots_(std::max<std::size_t>(slots, 1))
{
    for (std::size_t i = 0; i < helpers; ++i) scanners_.push_back(work.NewScanner());
    helpers_.Add(helpers, [this] { Help(); });
}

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
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[added_ % slots_.size()];
    changed_.wait(lock, [&] { return slot.state == State::free || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    slot.source = source;
    slot.pixels = pixels;
    // Only the adding thread touches a free slot's rows.
    lock.unlock();
    slot.mask.resize(pixels);
    slot.picture.resize(pixels);
    lock.lock();
    ++added_;
    if (helpers_.Running() == 0) {
        slot.state = State::unqueued;
        return;
    }
    slot.state = State::queued;
    waiting_.push_back(&slot);
    posted_.notify_one();
}

MadeRows ScanAhead::Take()
{
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[taken_ % slots_.size()];
    ++taken_;
    if (slot.state == State::unqueued) {
        slot.state = State::scanning;
        lock.unlock();
        try {
            work_.Scanner().Scan(slot.source, slot.pixels, slot.mask.data(), slot.picture.data());
        } catch (...) {
            lock.lock();
            slot.state = State::scanned;
            throw;
        }
        lock.lock();
        slot.state = State::scanned;
    }
    changed_.wait(lock, [&] { return slot.state == State::scanned || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return {slot.mask.data(), slot.picture.data()};
}

void ScanAhead::Done()
{
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[done_ % slots_.size()];
    // A band given up unscanned still waits for the helper that may be reading it.
    changed_.wait(lock, [&] { return slot.state == State::scanned || slot.state == State::unqueued; });
    taken_ = std::max(taken_, done_ + 1);
    ++done_;
    slot.state = State::free;
    lock.unlock();
    changed_.notify_all();
}

void ScanAhead::Help()
{
    std::unique_lock lock(mutex_);
    PhotoScanner& scanner = *scanners_[helpers_started_++];
    for (;;) {
        posted_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Slot& slot = *waiting_.front();
        waiting_.pop_front();
        slot.state = State::scanning;
        if (!failure_) {
            lock.unlock();
            try {
                scanner.Scan(slot.source, slot.pixels, slot.mask.data(), slot.picture.data());
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                slot.state = State::scanned;
                changed_.notify_all();
                continue;
            }
            lock.lock();
        }
        slot.state = State::scanned;
        changed_.notify_all();
    }
}
