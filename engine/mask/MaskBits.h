// A mask held as bits: one bit a pixel, set where the pixel is white (any value but
// mask_black), 64 pixels to a word with the leftmost pixel in the lowest bit. Each row starts
// on a word of its own, and the bits past the width are 0. An eighth of a byte a pixel, where
// a 32-bit mask takes four bytes.
#pragma once

#include "base/Uncleared.h"
#include "engine/pixels/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MaskBits {
public:
    MaskBits() = default;
    // All black. Raises EOutOfMemory when the bits cannot be had; negative sizes count as 0.
    MaskBits(std::int32_t width, std::int32_t height);
    // As above, the rows left unset, for a caller that writes every row before reading it.
    struct Unset {};
    MaskBits(std::int32_t width, std::int32_t height, Unset);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t WordsPerRow() const { return words_per_row_; }

    std::uint64_t* Row(std::int32_t y) { return words_.data() + static_cast<std::size_t>(y) * words_per_row_; }
    const std::uint64_t* Row(std::int32_t y) const
    {
        return words_.data() + static_cast<std::size_t>(y) * words_per_row_;
    }

    // Unchecked: the caller guarantees 0 <= x < W and 0 <= y < H.
    bool White(std::int32_t x, std::int32_t y) const { return (Row(y)[x / 64] >> (x % 64)) & 1; }
    void SetWhite(std::int32_t x, std::int32_t y, bool white)
    {
        std::uint64_t& word = Row(y)[x / 64];
        const std::uint64_t bit = std::uint64_t{1} << (x % 64);
        word = white ? word | bit : word & ~bit;
    }

    bool operator==(const MaskBits&) const = default;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t words_per_row_ = 0;
    std::vector<std::uint64_t, Uncleared<std::uint64_t>> words_;  // all set by the constructors but Unset
};

// One row at a time, for callers that hold the images in bands; `bits` is a row of
// (width + 63) / 64 words, as MaskBits::Row gives.
// The bits of a 32-bit mask row.
void PackMaskRow(const TColor32* mask, std::int32_t width, std::uint64_t* bits);
// Sets bits [first, last] of a row, both included.
void SetRowBits(std::uint64_t* bits, std::int32_t first, std::int32_t last);
// The bits as a mask row: mask_white where set, mask_black where not.
void UnpackMaskRow(const std::uint64_t* bits, std::int32_t width, TColor32* mask);
// A picture row: the source pixel where the bit is set, its grey value (GreyValue) where not,
// as Go would have made it.
void ApplyMaskRow(const TColor32* source, const std::uint64_t* bits, std::int32_t width, TColor32* picture);

// Whole masks. UnpackMask sizes the 32-bit mask first (EOutOfMemory).
MaskBits PackMask(const TBitmap32& mask);
void UnpackMask(const MaskBits& bits, TBitmap32& mask);
