// A PNG image's rows with their filters undone, ahead of the rows asked for, on a thread of
// their own where the system gives one: undoing the filters can only go row after row, so it
// is kept apart from the inflating before it and the conversion after it. Internal to
// formats/.
#pragma once

#include "formats/PngImageData.h"
#include "formats/RowsAhead.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PngUnfilteredRows {
public:
    // As PngImageData's; each row is `row_bytes` long without its filter type byte, and its
    // pixels are `pixel_bytes` each.
    PngUnfilteredRows(ByteInput& input, std::uint32_t first_length, std::size_t row_bytes, std::size_t pixel_bytes,
                      std::int32_t rows, unsigned threads, const threads::AnyStart& start = threads::StartThread{});

    // The next row's samples, valid until the next call. Raises EImageRead as PngImageData does,
    // and where a row's filter type is unknown, once the rows of the slots before are given.
    std::span<const std::uint8_t> NextRow() { return rows_.NextRow(); }

private:
    void Fill(std::span<std::uint8_t> rows);

    PngImageData data_;
    std::size_t row_bytes_, pixel_bytes_;
    std::vector<std::uint8_t> above_;  // the last row unfiltered
    RowsAhead rows_;                   // last: its thread ends before what it uses
};
