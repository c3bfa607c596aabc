// A hard mask's edge blurred over R pixels into weights 0..255: three box blurs one after the
// other, of radii that add up to R, across and down (close to a Gaussian of standard deviation
// about R / 2.5). In integers, so that a pixel whose square of side 2R + 1 is all kept weighs
// 255 exactly and one whose square holds no kept pixel weighs 0: a weight above 0 lies within
// R rows and R columns of a kept pixel, one below 255 as near to one that is not kept. Past the
// image's border the border's pixels go on, so a region that touches it does not fade there.
#pragma once

#include "engine/edges/MaskRows.h"

#include <array>
#include <cstdint>

class Soften {
public:
    static constexpr int max_radius = 1000;

    // Raises Exception for a radius outside 0..max_radius.
    Soften(std::int32_t width, std::int32_t height, int radius);

    // Rows read above and below each row made.
    std::int32_t Reach() const { return radius_; }

    // Rows [first_row, first_row + rows) of weights into `weights`, `width` bytes a row, from the
    // rows of `input` that RowsRead gives. Holds 8 bytes a pixel of the band and its reach, and 24
    // of a row, while it works; bands may be made on several threads at once.
    void MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& input, std::uint8_t* weights) const;

private:
    std::int32_t width_, height_;
    int radius_;
    std::array<int, 3> box_radii_;
};
