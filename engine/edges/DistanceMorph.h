// A hard mask grown or shrunk by a Euclidean distance of N pixels, exactly. Grown: a pixel is
// kept when a kept pixel lies within N of it (distance <= N). Shrunk: a kept pixel stays kept
// when no pixel that is not kept lies within N of it; the outside of the image does not count
// as not kept, so a region that touches the border is not eaten from the border.
//
// Made by an exact distance transform in two phases over a window of rows: each column's
// distance to its nearest kept pixel within N rows, then along the row, where a column at
// vertical distance g reaches sqrt(N^2 - g^2) columns to either side (the lower envelope of
// the disc for the one radius asked). A band of rows reads the rows within N of it.
#pragma once

#include "engine/edges/MaskRows.h"

#include <cstdint>

class DistanceMorph {
public:
    enum class Direction { grow, shrink };
    static constexpr int max_distance = 1000;

    // Raises Exception for a distance outside 0..max_distance.
    DistanceMorph(std::int32_t width, std::int32_t height, Direction direction, int distance);

    // Rows read above and below each row made.
    std::int32_t Reach() const { return distance_; }

    // Rows [first_row, first_row + rows) of the result into `out`, WordsPerMaskRow(width) words a
    // row, from the rows of `input` that RowsRead gives. Holds 2 bytes a pixel of the band and 7
    // of a row while it works; bands may be made on several threads at once.
    void MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& input, std::uint64_t* out) const;

private:
    std::int32_t width_, height_;
    Direction direction_;
    int distance_;
};
