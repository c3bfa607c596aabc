// A width x height block of TColor32 pixels, top row first; pixel (x, y) is element x + y * W.
// Every bitmap owns its pixels; copies are explicit (Assign).
#pragma once

#include "base/Sizes.h"
#include "engine/pixels/Color32.h"
#include "engine/pixels/PixelMemory.h"

#include <cstddef>
#include <cstdint>

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;
    TBitmap32(TBitmap32&&) noexcept = default;
    TBitmap32& operator=(TBitmap32&&) noexcept = default;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t PixelCount() const { return sizes::offset(height_, width_); }

    // Keeps the pixels when the size is already W x H; otherwise the old pixels go and the new
    // ones are undefined. When memory cannot be had, raises EOutOfMemory and leaves the bitmap
    // empty. Negative sizes count as 0.
    void SetSize(std::int32_t width, std::int32_t height);

    // Copy of another bitmap's size and pixels, all 32 bits; from null, the bitmap becomes empty.
    void Assign(const TBitmap32* source);

    // Unchecked: the caller guarantees 0 <= x < W and 0 <= y < H.
    TColor32 ReadPixel(std::int32_t x, std::int32_t y) const { return pixels_[index(x, y)]; }
    void WritePixel(std::int32_t x, std::int32_t y, TColor32 c) { pixels_[index(x, y)] = c; }

    TColor32* Bits() { return pixels_.get(); }
    const TColor32* Bits() const { return pixels_.get(); }
    TColor32* ScanLine(std::int32_t y) { return pixels_.get() + index(0, y); }
    const TColor32* ScanLine(std::int32_t y) const { return pixels_.get() + index(0, y); }

private:
    std::size_t index(std::int32_t x, std::int32_t y) const
    {
        return sizes::offset(y, width_) + static_cast<std::size_t>(x);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    pixel_memory::Block pixels_{nullptr, pixel_memory::Release{0}};
};
