#include "pipeline/BandStore.h"

#include <algorithm>

BandStore::BandStore(std::size_t bands, std::size_t pixels_per_band)
    : bands_(std::max<std::size_t>(bands, 1)), pixels_per_band_(pixels_per_band)
{
    // Giving back takes no memory, so that it may be done from a scope's end however it ends.
    made_.reserve(bands_);
    free_.reserve(bands_);
}

TColor32* BandStore::Take(std::size_t kept)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!free_.empty()) {
            TColor32* buffer = free_.back();
            free_.pop_back();
            return buffer;
        }
        if (made_.size() < bands_) {
            // Left uncleared: every buffer is written before it is read.
            made_.push_back(std::make_unique_for_overwrite<TColor32[]>(pixels_per_band_));
            return made_.back().get();
        }
        // With 4 made and all 4 kept by the caller, waiting would never end; with 3 kept, the
        // fourth can still come back.
        if (kept >= made_.size()) return nullptr;
        given_.wait(lock);
    }
}

void BandStore::Give(const TColor32* buffer)
{
    {
        std::lock_guard lock(mutex_);
        // A pointer that is not one of these buffers is ignored.
        const auto made = std::find_if(made_.begin(), made_.end(), [&](const auto& b) { return b.get() == buffer; });
        if (made != made_.end()) free_.push_back(made->get());
    }
    given_.notify_all();
}
