/*
 * Widens a band by its reach, then cuts it at 0 and height.
 */
#include "engine/edges/MaskRows.h"

#include <algorithm>

RowSpan RowsRead(std::int32_t first_row, std::int32_t rows, std::int32_t reach, std::int32_t height)
{
    return {std::max(first_row - reach, 0), std::min(first_row + rows + reach, height)};
}
