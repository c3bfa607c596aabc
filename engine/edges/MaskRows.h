// What the edge steps read and write: rows of a hard mask as bits (the layout of MaskBits::Row,
// (width + 63) / 64 words a row), asked for by their number in the image, so that a caller may
// hold the whole mask or only a window of rows around the band being made.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstdint>
#include <functional>

using MaskRowSource = std::function<const std::uint64_t*(std::int32_t y)>;
using PhotoRowSource = std::function<const TColor32*(std::int32_t y)>;

// The rows [first, last) of the image that a band of rows [first_row, first_row + rows) reads,
// for a step that reaches `reach` rows above and below each row it makes.
struct RowSpan {
    std::int32_t first, last;
};
RowSpan RowsRead(std::int32_t first_row, std::int32_t rows, std::int32_t reach, std::int32_t height);

inline std::size_t WordsPerMaskRow(std::int32_t width)
{
    return (static_cast<std::size_t>(width) + 63) / 64;
}
