// The cells that GuidedRefine averages the mask and the photo over, for the part of the image
// that a tile of weights reads: where they lie, one value for each, and the kept pixels in
// them, counted exactly.
#pragma once

#include "base/Sizes.h"
#include "engine/edges/MaskRows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Cells of s x s pixels; the last column and row of them cut by the border.
struct CellGrid {
    std::int32_t width, height, cell, columns, rows;

    std::int32_t PixelsAcross(std::int32_t c0, std::int32_t c1) const { return std::min(c1 * cell, width) - c0 * cell; }
    std::int32_t PixelsDown(std::int32_t r0, std::int32_t r1) const { return std::min(r1 * cell, height) - r0 * cell; }
};

// The cells of columns [left, right) and rows [top, bottom).
struct CellBox {
    std::int32_t left, right, top, bottom;

    std::int32_t Columns() const { return std::max(right - left, 0); }
    std::int32_t Rows() const { return std::max(bottom - top, 0); }
    // The box `by` cells wider on every side, within `limits`.
    CellBox Grown(std::int32_t by, const CellBox& limits) const
    {
        return {std::max(left - by, limits.left), std::min(right + by, limits.right), std::max(top - by, limits.top),
                std::min(bottom + by, limits.bottom)};
    }
};

// One value a cell of a box.
template <typename T>
class CellRows {
public:
    explicit CellRows(const CellBox& box) : box_(box), cells_(sizes::pixels(box.Rows(), box.Columns())) {}
    T& operator()(std::int32_t column, std::int32_t row) { return cells_[Index(column, row)]; }
    const T& operator()(std::int32_t column, std::int32_t row) const { return cells_[Index(column, row)]; }

private:
    std::size_t Index(std::int32_t column, std::int32_t row) const
    {
        return sizes::offset(row - box_.top, box_.Columns()) + static_cast<std::size_t>(column - box_.left);
    }

    CellBox box_;
    std::vector<T> cells_;
};

// The kept pixels of the cells of a box, summed over rectangles: an integral image, exact, so
// that what a tile finds does not depend on where the tile lies.
class KeptCells {
public:
    enum State : std::int8_t { mixed = -1, none = 0, all = 1 };

    KeptCells(const CellGrid& grid, const CellBox& box, const MaskRowSource& mask);

    // Of the pixels in the cells within `radius` of (column, row) that lie in the box.
    State Within(std::int32_t column, std::int32_t row, int radius) const
    {
        return Of(std::max(column - radius, box_.left), std::min(column + radius + 1, box_.right),
                  std::max(row - radius, box_.top), std::min(row + radius + 1, box_.bottom));
    }
    // Of all of the box's pixels.
    State Everywhere() const { return Of(box_.left, box_.right, box_.top, box_.bottom); }
    // Of the one cell.
    std::int32_t Kept(std::int32_t column, std::int32_t row) const
    {
        return Sum(column + 1, row + 1) - Sum(column, row + 1) - Sum(column + 1, row) + Sum(column, row);
    }

private:
    State Of(std::int32_t c0, std::int32_t c1, std::int32_t r0, std::int32_t r1) const
    {
        const std::int32_t kept = Sum(c1, r1) - Sum(c0, r1) - Sum(c1, r0) + Sum(c0, r0);
        if (kept == 0) return none;
        return kept == grid_.PixelsAcross(c0, c1) * grid_.PixelsDown(r0, r1) ? all : mixed;
    }
    // Of the cells of the box left of `column` and above `row`.
    std::int32_t Sum(std::int32_t column, std::int32_t row) const
    {
        return sums_[sizes::offset(row - box_.top, box_.Columns() + 1) + static_cast<std::size_t>(column - box_.left)];
    }

    CellGrid grid_;
    CellBox box_;
    std::vector<std::int32_t> sums_;
};
