#include "tools/run/ways/ScanAhead.h"

#include <algorithm>

ScanAhead::ScanAhead(PhotoJob& work, std::size_t helpers, Ready ready)
    : work_(work), width_(work.photo.Width()), ready_(std::move(ready)), slots_(helpers + 2)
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

void ScanAhead::Add(std::int32_t first_row, std::int32_t rows, const TColor32* source)
{
    std::unique_lock lock(mutex_);
    while (handed_on_ < added_ && slots_[handed_on_ % slots_.size()].scanned) HandOnOldest(lock);
    if (added_ - handed_on_ == slots_.size()) HandOnOldest(lock);
    Slot& slot = slots_[added_ % slots_.size()];
    lock.unlock();
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_);
    slot.band.first_row = first_row;
    slot.band.rows = rows;
    slot.band.source.assign(source, source + pixels);
    slot.band.mask.resize(pixels);
    slot.band.picture.resize(pixels);
    slot.scanned = false;
    lock.lock();
    if (helpers_.Running() == 0) {
        work_.Scanner().Scan(slot.band.source.data(), pixels, slot.band.mask.data(), slot.band.picture.data());
        slot.scanned = true;
    } else {
        waiting_.push_back(added_ % slots_.size());
        posted_.notify_one();
    }
    ++added_;
}

void ScanAhead::Finish()
{
    std::unique_lock lock(mutex_);
    while (handed_on_ < added_) HandOnOldest(lock);
}

// Waits for the oldest band, then hands it on with the lock released.
void ScanAhead::HandOnOldest(std::unique_lock<std::mutex>& lock)
{
    Slot& slot = slots_[handed_on_ % slots_.size()];
    scanned_.wait(lock, [&] { return slot.scanned || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    lock.unlock();
    ready_(slot.band);
    lock.lock();
    ++handed_on_;
}

void ScanAhead::Help()
{
    std::unique_lock lock(mutex_);
    PhotoScanner& scanner = *scanners_[helpers_started_++];
    for (;;) {
        posted_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Slot& slot = slots_[waiting_.front()];
        waiting_.pop_front();
        lock.unlock();
        try {
            scanner.Scan(slot.band.source.data(), slot.band.source.size(), slot.band.mask.data(),
                         slot.band.picture.data());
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
