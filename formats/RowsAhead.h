// Rows made ahead of the rows asked for, on a thread of their own where the system gives one:
// a few slots of rows are held at a time, so that memory stays that of a few bands however
// large the image, and the rows are given in order. Internal to formats/.
#pragma once

#include "base/Threads.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

class RowsAhead {
public:
    // Fills slot `index` (the image's rows from index × its rows on) with `rows`, the image's
    // last ones where `last`; may raise.
    using Fill = std::function<void(std::size_t index, std::span<std::uint8_t> rows, bool last)>;

    // `rows` rows of `row_bytes` each, made by `fill` on a thread from `start` where
    // `own_thread`, else on the calling thread as they are asked for.
    RowsAhead(std::size_t row_bytes, std::size_t rows, Fill fill, bool own_thread, const threads::AnyStart& start);
    ~RowsAhead();  // stops the filling
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // The next row, valid until the next call. Raises what the filling raised, once the rows
    // of the slots before are given.
    std::span<const std::uint8_t> NextRow();

private:
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::size_t rows = 0;
    };
    void Run() noexcept;
    void FillSlot(std::size_t index);
    void TakeSlot();

    std::size_t row_bytes_, rows_, rows_a_slot_ = 0;
    std::size_t slot_count_ = 0;  // slots of rows in the whole image
    std::vector<Slot> slots_;
    Fill fill_;

    std::size_t taken_ = 0, row_in_slot_ = 0;  // the rows' side: slots taken, rows given of the last
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0, released_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
    threads::Workers thread_;  // last: it ends before what it uses; none where it was refused
};
