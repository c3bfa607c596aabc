// A picture to look at before committing: the photo and the picture side by side, scaled down,
// with the edge of the kept region outlined on both halves. Made from rows as they stream by;
// it holds only the scaled-down rows.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <cstdint>
#include <vector>

class PreviewMaker {
public:
    // For an image of width x height; the preview is at most max_side pixels wide in all, and
    // as many high.
    PreviewMaker(std::int32_t width, std::int32_t height, std::int32_t max_side = 2048);

    // The bytes that a maker for such an image holds, its preview among them.
    static std::uint64_t HeldBytes(std::int32_t width, std::int32_t height, std::int32_t max_side = 2048);

    // Whether AddRows reads row y of the photo: two rows of each block stand for it. Safe to
    // ask from any thread.
    bool ReadsRow(std::int32_t y) const;

    // Rows [first_row, first_row + rows) of the photo, the picture and the mask, in order; of
    // the photo's, only those that it reads. A mask pixel counts as kept when it is not
    // mask_black.
    void AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* photo, const TColor32* picture,
                 const TColor32* mask);

    // The preview, once every row has come: each half the image shrunk by a whole factor, every
    // preview pixel the mean of two rows of the block of pixels it stands for, and the edge of
    // the region that most of those pixels keep drawn in the outline colour.
    TBitmap32 Finish();

    std::int32_t Factor() const { return factor_; }
    TColor32 OutlineColour() const { return outline_; }

private:
    void EmitRow();

    std::int32_t width_, height_, factor_, half_width_;
    std::vector<std::uint32_t> sums_;  // per preview column: photo r, g, b, picture r, g, b, kept
    std::int32_t rows_in_sums_ = 0, next_row_ = 0, rows_made_ = 0;
    TBitmap32 preview_;  // filled row by row as the blocks end, so that no copy of it is held
    std::vector<std::uint8_t> kept_;
    TColor32 outline_ = 0;
};
