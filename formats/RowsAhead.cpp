/*
 * Passes slots of rows from a filling thread to the caller through a small ring. Run fills slots
 * in order and counts them in filled_; NextRow hands out rows and, through TakeSlot, gives back
 * the slot it has finished by raising released_. Both counts are guarded by mutex_ while the
 * thread runs. Without a thread, TakeSlot fills the slot itself.
 */
#include "formats/RowsAhead.h"

#include "formats/ImageReader.h"
#include "base/Sizes.h"

#include <algorithm>

namespace {

constexpr std::size_t slot_bytes = 1 << 18;  // about this much a slot, at least a row
constexpr std::size_t slots_held = 4;

}  // namespace

RowsAhead::RowsAhead(std::size_t row_bytes, std::size_t rows, Fill fill, bool own_thread,
                     const threads::AnyStart& start)
    : row_bytes_(row_bytes), rows_(rows), fill_(std::move(fill))
{
    // With 4096-byte rows a slot holds 262144 / 4096 = 64 rows, so 1000 rows make 16 slots, the
    // last of 40 rows. row_bytes must not be 0.
    rows_a_slot_ = std::clamp<std::size_t>(slot_bytes / row_bytes, 1, std::max<std::size_t>(rows, 1));
    slot_count_ = (rows + rows_a_slot_ - 1) / rows_a_slot_;
    slots_.resize(std::min(slots_held, slot_count_));
    for (Slot& slot : slots_) slot.bytes.resize(sizes::product(rows_a_slot_, row_bytes));
    thread_.Add(
        own_thread ? 1 : 0, [this] { Run(); }, start);
}

RowsAhead::~RowsAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.Join();
}

void RowsAhead::Run() noexcept
{
    for (std::size_t i = 0; i < slot_count_; ++i) {
        {
            std::unique_lock lock(mutex_);
            // Slot i reuses the memory of slot i - slots_.size(), so it waits until the caller is
            // done with that one.
            changed_.wait(lock, [&] { return stop_ || i - released_ < slots_.size(); });
            if (stop_) return;
        }
        try {
            FillSlot(i);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        const std::lock_guard lock(mutex_);
        ++filled_;
        changed_.notify_all();
    }
}

void RowsAhead::FillSlot(std::size_t index)
{
    Slot& slot = slots_[index % slots_.size()];
    slot.rows = std::min(rows_a_slot_, rows_ - index * rows_a_slot_);
    fill_(index, std::span(slot.bytes).first(slot.rows * row_bytes_), index + 1 == slot_count_);
}

std::span<const std::uint8_t> RowsAhead::NextRow()
{
    if (taken_ == 0 || row_in_slot_ == slots_[(taken_ - 1) % slots_.size()].rows) TakeSlot();
    const Slot& slot = slots_[(taken_ - 1) % slots_.size()];
    return std::span(slot.bytes).subspan(row_in_slot_++ * row_bytes_, row_bytes_);
}

void RowsAhead::TakeSlot()
{
    if (taken_ == slot_count_) throw EImageRead("no more rows in the image");
    if (thread_.Running() == 0) {
        if (taken_ > 0) ++released_;
        FillSlot(taken_);  // on this thread: the system refused one of its own
        ++filled_;
    } else {
        std::unique_lock lock(mutex_);
        if (taken_ > 0) {
            ++released_;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return filled_ > taken_ || failure_; });
        // Slots filled before the failure are still given; it is raised only when the next one
        // will never come.
        if (filled_ == taken_) std::rethrow_exception(failure_);
    }
    ++taken_;
    row_in_slot_ = 0;
}
