// An image held at three bytes a pixel, where a TBitmap32 takes four: the tool keeps a decoded
// photo this way while the whole mask is worked out, then makes its outputs from it band by
// band. Rows go in and come out as TColor32 with alpha 255, as the decoder makes them.
#pragma once

#include "base/Sizes.h"
#include "engine/pixels/Color32.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class RgbImage {
public:
    RgbImage() = default;
    // Content undefined until stored. Raises EOutOfMemory when the bytes cannot be had;
    // negative sizes count as 0.
    RgbImage(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // The block that holds the pixels, for a caller that tells the system how to back it.
    void* Block() { return bytes_.get(); }
    std::size_t BlockBytes() const { return sizes::offset(height_, width_) * 3; }

    // Rows [first_row, first_row + rows), one after the other in memory; unchecked.
    void StoreRows(std::int32_t first_row, std::int32_t rows, const TColor32* pixels);
    void LoadRows(std::int32_t first_row, std::int32_t rows, TColor32* pixels) const;

private:
    std::uint8_t* RowBytes(std::int32_t y) const;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};
