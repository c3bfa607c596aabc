/*
 * Resizes a bitmap and copies one into another. The copy resizes first, so it reuses the block
 * when the sizes already match.
 */
#include "engine/pixels/Bitmap32.h"

#include "base/Sizes.h"

#include <algorithm>
#include <cstring>

void TBitmap32::SetSize(std::int32_t width, std::int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    // Release first, so that the old pixels can serve the new size and the peak stays low.
    pixels_.reset();
    // The size is zeroed before acquire, which may throw, so a failure never leaves dimensions
    // without pixels behind them.
    width_ = 0;
    height_ = 0;
    if (width == 0 || height == 0) {
        width_ = width;
        height_ = height;
        return;
    }
    pixels_ =
        pixel_memory::acquire(sizes::product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)));
    width_ = width;
    height_ = height;
}

void TBitmap32::Assign(const TBitmap32* source)
{
    if (source == this) return;
    if (!source) {
        SetSize(0, 0);
        return;
    }
    SetSize(source->width_, source->height_);
    if (!Empty()) std::memcpy(pixels_.get(), source->pixels_.get(), PixelCount() * sizeof(TColor32));
}
