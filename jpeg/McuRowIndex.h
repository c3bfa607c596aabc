// Where each row of MCUs starts in the entropy data of a JPEG without restart markers, so that
// it can be decoded in strips as one with markers is.
//
// For a baseline colour file of 8-bit samples whose one Huffman-coded scan holds every component, a
// serial walk reads every block's codes without keeping coefficients: the DC differences are
// summed per component, so that each row's predictions are known, and the AC codes are passed
// over with their extra bits. A strip's stream is then the file's segments, the first MCU of a
// row coded again with each component's first DC made absolute (the prediction that a decoder
// starting there lacks), and the data after it to the strip's end, shifted to its new bit
// offset and stuffed again. Data that the walk does not read as libjpeg would (a marker inside
// it, a code that no table has, more than 64 coefficients in a block, data cut short or going
// on past the last MCU) ends the walk: the rows passed before stay known, the others are left
// to a decoder of the file itself.
#pragma once

#include "base/Threads.h"
#include "jpeg/JpegImage.h"  // PartBandReady
#include "jpeg/RestartStrips.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class McuRowIndex {
public:
    // Reads the file's tables and undoes the byte stuffing of its data; none where the file is
    // not one the walk reads, is grey (its rows are quantized, each after the one above it), has
    // restart markers, or its data holds another marker or no end.
    static std::unique_ptr<McuRowIndex> Prepare(std::span<const std::uint8_t> file);
    // As Prepare, undoing the stuffing where the file lies, so that it is not held twice.
    static std::unique_ptr<McuRowIndex> PrepareInPlace(std::vector<std::uint8_t> file);
    ~McuRowIndex();
    McuRowIndex(const McuRowIndex&) = delete;
    McuRowIndex& operator=(const McuRowIndex&) = delete;

    // Every MCU row is a place where a strip may start.
    const CutLayout& Layout() const { return layout_; }

    // Walks the data from the top, making each row's start known as it passes it; whether it
    // read the whole data. Stops at the next row once Abandon() was called. Allocates nothing.
    // Once a walk read the whole data, the next return at once: the index is kept for them.
    bool Walk() noexcept;
    // Whether a walk read the whole data.
    bool Walked() const noexcept { return rows_known_ == layout_.mcu_rows; }
    // Whether the data is long enough to code every block, each in two bits at least (a DC code
    // and an end of block): a file far shorter than its frame is no photo to walk.
    bool MayHoldEveryBlock() const noexcept
    {
        return bit_count_ / 2 >= std::uint64_t(layout_.mcu_rows) * std::uint64_t(mcus_per_row_) * blocks_.size();
    }
    void Abandon() noexcept;
    // Waits until the walk passed the end of the first `rows` MCU rows, or stopped short of
    // them: whether it passed them.
    bool WaitFor(std::int32_t rows) const;

    // The stream of the strip that hands on MCU rows [first_mcu_row, end_mcu_row), once
    // WaitFor(end_mcu_row + 1) (or the last row) passed. It starts at the row before its
    // first, or the nearest one above it whose first DCs the tables can code absolute.
    StripStream MakeStrip(std::int32_t first_mcu_row, std::int32_t end_mcu_row) const;

    // How many rows the DC tables cannot start a strip at (for tests).
    std::int32_t RowsNotCut() const;

    struct Table;  // private to the index's source

private:
    McuRowIndex() = default;
    struct Block {
        std::uint8_t component;
        bool first;  // the component's first block in the MCU
    };
    struct RowStart {
        std::uint64_t bit = 0;                    // of the unstuffed data
        std::array<std::int32_t, 4> dc_before{};  // each component's prediction
        bool cut = false;                         // its first DCs can be coded absolute
    };
    bool ReadHeader(const ScanStart& scan);
    static std::unique_ptr<McuRowIndex> ReadIndexHeader(std::span<const std::uint8_t> file);
    // Into `out` (bits_, whose size it sets), which may be where the data lies.
    bool Unstuff(std::span<const std::uint8_t> data, std::uint8_t* out);
    void Publish(std::int32_t rows_known, bool stopped);

    CutLayout layout_;
    std::int32_t mcus_per_row_ = 0;
    std::vector<Block> blocks_;  // of one MCU, in scan order
    std::array<const Table*, 4> dc_tables_{}, ac_tables_{};
    std::vector<std::unique_ptr<Table>> tables_;
    std::size_t data_start_ = 0;      // in the file
    std::vector<std::uint8_t> bits_;  // the unstuffed data, then zero bytes
    std::uint64_t bit_count_ = 0;
    std::vector<RowStart> rows_;  // mcu_rows + 1: the last holds the data's end

    // The walk's progress; waiters' rows, the lowest of them where the walk can see it without
    // the lock (both sequentially consistent, so that a waiter that comes as the walk passes
    // its rows is either seen or sees them).
    std::atomic<std::int32_t> rows_known_ = 0;
    mutable std::atomic<std::int32_t> lowest_waiting_ = std::numeric_limits<std::int32_t>::max();
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::int32_t> waiting_;
    bool stopped_ = false;
    std::atomic<bool> abandoned_ = false;
};

// The walk on a thread of its own while this lives (or on the calling thread, at once, where the
// system refuses one); abandoned and waited for when it goes.
class WalkAside {
public:
    explicit WalkAside(McuRowIndex& index);
    ~WalkAside();
    WalkAside(const WalkAside&) = delete;
    WalkAside& operator=(const WalkAside&) = delete;

private:
    McuRowIndex& index_;
    threads::Workers walker_;
};

// The first MCU row of each of up to `parts` strips from the one that holds `first_row`, on bands'
// edges, then the end: the rows where strips that each wait for the walk to pass their end (all
// but one that starts at the top) end together.
// With `wanted_first`, the rows holding those make one more strip (CutAroundWanted).
std::vector<std::int32_t> PlanIndexedStrips(const CutLayout& layout, int parts, std::int32_t first_row = 0,
                                            WantedRows wanted_first = {});

// Decodes `file` as DecodeInStrips does, in the strips that PlanIndexedStrips gives, with strips from `index`, walked
// on a thread of its own meanwhile: the top strip decodes the file itself at once, each other starts once the walk has
// passed its end. Where the walk stops short, the first strip that it did not reach decodes the
// file itself from its first row to the end, and the strips below it hand on nothing.
std::string DecodeInIndexedStrips(std::span<const std::uint8_t> file, McuRowIndex& index, int parts,
                                  const PartBandReady& band_ready, std::int32_t first_row = 0,
                                  WantedRows wanted_first = {});
