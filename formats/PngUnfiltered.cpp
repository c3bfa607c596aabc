/*
 * Joins the inflated data to the filters: RowsAhead calls Fill for a slot of rows at a time, and
 * Fill draws the filtered rows from data_ in order and unfilters them in place in the slot.
 */
#include "formats/PngUnfiltered.h"

#include "formats/PngRows.h"

#include <algorithm>

PngUnfilteredRows::PngUnfilteredRows(ByteInput& input, std::uint32_t first_length, std::size_t row_bytes,
                                     std::size_t pixel_bytes, std::int32_t rows, unsigned threads,
                                     const threads::AnyStart& start)
    : data_(input, first_length, row_bytes + 1, rows, threads, start),
      row_bytes_(row_bytes),
      pixel_bytes_(pixel_bytes),
      above_(row_bytes, 0),
      rows_(
          row_bytes, static_cast<std::size_t>(rows), [this](std::size_t, auto bytes, bool) { Fill(bytes); },
          threads > 2, start)
{
}

void PngUnfilteredRows::Fill(std::span<std::uint8_t> rows)
{
    for (std::size_t at = 0; at < rows.size(); at += row_bytes_) {
        const std::span<std::uint8_t> row = rows.subspan(at, row_bytes_);
        const std::span<const std::uint8_t> above =
            at == 0 ? std::span<const std::uint8_t>(above_) : rows.subspan(at - row_bytes_, row_bytes_);
        if (!UnfilterRow(data_.NextRow(), above, row, pixel_bytes_))
            throw EImageRead("damaged PNG file: bad adaptive filter value");
    }
    // The next slot is other memory, so its first row finds the row above it here. The zeros set
    // at construction serve the image's first row.
    std::copy(rows.end() - static_cast<std::ptrdiff_t>(row_bytes_), rows.end(), above_.begin());
}
