/*
 * Counts the mask's kept pixels a cell at a time with bit counts, then adds them up into a
 * summed-area table, so that the count of any rectangle of cells in the box takes four reads. The
 * table has a row and a column of zeros ahead of the first cells, which spares the sums a border
 * case.
 */
#include "engine/edges/GuidedCells.h"

#include <bit>

namespace {

// Adds the kept pixels of columns [from_x, to_x) of a mask row to kept[column - first_cell], a
// cell at a time; most words hold none.
void AddKeptOfRow(const std::uint64_t* bits, std::int32_t from_x, std::int32_t to_x, std::int32_t cell,
                  std::int32_t first_cell, std::int32_t* kept)
{
    for (std::int32_t start = from_x / 64 * 64; start < to_x; start += 64) {
        const std::uint64_t word = bits[start / 64];
        if (word == 0) continue;
        const std::int32_t x0 = std::max(start, from_x), x1 = std::min(start + 64, to_x);
        for (std::int32_t cx = x0 / cell; cx * cell < x1; ++cx) {
            const std::int32_t from = std::max(cx * cell, x0) - start, to = std::min((cx + 1) * cell, x1) - start;
            // A cell that crosses words is counted in parts: with cells of 24, columns 48..63 come
            // from one word and 64..71 from the next. The full 64 bits are a case apart, since a
            // shift by 64 is undefined.
            const std::uint64_t ones = to - from == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to - from)) - 1;
            kept[cx - first_cell] += std::popcount((word >> from) & ones);
        }
    }
}

}  // namespace

KeptCells::KeptCells(const CellGrid& grid, const CellBox& box, const MaskRowSource& mask)
    : grid_(grid), box_(box), sums_(sizes::pixels(box.Rows() + 1, box.Columns() + 1))
{
    const auto stride = static_cast<std::size_t>(box.Columns()) + 1;
    const std::int32_t from_x = box.left * grid.cell, to_x = std::min(box.right * grid.cell, grid.width);
    std::vector<std::int32_t> row_kept(static_cast<std::size_t>(box.Columns()));
    for (std::int32_t cy = box.top; cy < box.bottom; ++cy) {
        std::fill(row_kept.begin(), row_kept.end(), 0);
        for (std::int32_t y = cy * grid.cell; y < std::min((cy + 1) * grid.cell, grid.height); ++y)
            AddKeptOfRow(mask(y), from_x, to_x, grid.cell, box.left, row_kept.data());
        const std::size_t at = sizes::offset(cy - box.top + 1, box.Columns() + 1);
        for (std::size_t c = 0; c < row_kept.size(); ++c)
            sums_[at + c + 1] = row_kept[c] + sums_[at + c] + sums_[at + c + 1 - stride] - sums_[at + c - stride];
    }
}
