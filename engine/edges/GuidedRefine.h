// A hard mask refined with the photo as its guide, so that its soft edge follows the photo's
// own edges (hair, fur, a blurred outline): a colour-guided filter, in its fast form. The
// mask and the photo are averaged over cells of s x s pixels; over each window of cells around
// a cell, the mask is fitted as a linear function of the colour (least squares, with a
// penalty epsilon on the slope); each pixel's weight is that fit, averaged over the windows
// that hold it and interpolated between cells, applied to the pixel's own full-resolution
// colour, its last 6 hundredths at either end taken to 0 and 255. Where every pixel the filter looks at is kept the
// weight is 255, where none is 0, exactly; so a weight between lies within EdgeReach() pixels (across or down) of the
// hard edge.
#pragma once

#include "engine/edges/MaskRows.h"

#include <cstddef>
#include <cstdint>

class GuidedRefine {
public:
    static constexpr int max_radius = 100;             // its reach, about 3 R rows, is held in colour
    static constexpr double default_epsilon = 0.0002;  // in squared colour units of 0..1

    // Raises Exception for a radius outside 1..max_radius.
    GuidedRefine(std::int32_t width, std::int32_t height, int radius, double epsilon = default_epsilon);

    // The radius a photo's size calls for: its longer side / 750, rounded, at least 4 (8 for
    // 6000 x 4000).
    static int DefaultRadius(std::int32_t width, std::int32_t height);

    // Rows read above and below each row made.
    std::int32_t Reach() const { return (settle_cells_ + 1) * cell_; }
    // The farthest a weight between 0 and 255 lies from the hard edge, across or down.
    std::int32_t EdgeReach() const { return (settle_cells_ + 1) * cell_; }

    // Rows [first_row, first_row + rows) of weights into `weights`, `width` bytes a row, from the
    // rows of `mask` and `photo` that RowsRead gives. Holds about 52 bytes a cell of the band
    // and its reach, across and down, while it works (3.25 a pixel for a radius of 8, in cells
    // of 4 x 4 pixels), and reads the photo only near the edge; bands may be made on several
    // threads at once.
    void MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& mask, const PhotoRowSource& photo,
                  std::uint8_t* weights) const;
    // The same for columns [first_column, first_column + columns) of those rows alone, into
    // `weights` (the tile's first pixel) at `stride` bytes a row. It reads the columns within
    // Reach() of them; tiles side by side give what their rows made whole give.
    void MakeTile(std::int32_t first_row, std::int32_t rows, std::int32_t first_column, std::int32_t columns,
                  const MaskRowSource& mask, const PhotoRowSource& photo, std::uint8_t* weights,
                  std::size_t stride) const;

private:
    std::int32_t width_, height_;
    int cell_;          // pixels a side
    int cell_radius_;   // the filter's window radius, in cells
    int settle_cells_;  // cells the filter reaches, through both windows and the interpolation
    double epsilon_;
};
