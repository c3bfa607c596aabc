/*
 * Sizes the bit mask and carries rows between it and 32-bit pixels. The row functions hand their
 * work to whichever kernel set mask_rows::fastest() returns, and the whole-mask functions call
 * them once for each row, top to bottom.
 */
#include "engine/mask/MaskBits.h"

#include "base/Errors.h"
#include "base/Sizes.h"
#include "engine/mask/MaskRowKernels.h"

#include <algorithm>
#include <new>

MaskBits::MaskBits(std::int32_t width, std::int32_t height) : MaskBits(width, height, Unset{})
{
    std::fill(words_.begin(), words_.end(), 0);
}

MaskBits::MaskBits(std::int32_t width, std::int32_t height, Unset)
{
    // Clamped before the unsigned cast below, which would turn -1 into a width of over four
    // billion.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Rounds up to whole words: width 64 gives 1, width 65 gives 2. The sum is 64-bit, so the
    // largest width cannot overflow it.
    const std::size_t words_per_row = static_cast<std::size_t>((std::uint64_t{std::uint32_t(width)} + 63) / 64);
    try {
        const std::size_t bytes =
            sizes::product(words_per_row, static_cast<std::uint64_t>(height), sizeof(std::uint64_t));
        words_.resize(bytes / sizeof(std::uint64_t));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    width_ = width;
    height_ = height;
    words_per_row_ = words_per_row;
}

void PackMaskRow(const TColor32* mask, std::int32_t width, std::uint64_t* bits)
{
    mask_rows::fastest().pack(mask, width, bits);
}

// Both ends must be at least 0. Bits 60 to 66 take two words: the first gets all << 60, bits 60 to
// 63, the second all >> 61, bits 0 to 2.
void SetRowBits(std::uint64_t* bits, std::int32_t first, std::int32_t last)
{
    constexpr std::uint64_t all = ~std::uint64_t{0};
    for (std::int32_t w = first / 64; w <= last / 64; ++w)
        bits[w] |= (all << (w == first / 64 ? first % 64 : 0)) & (all >> (63 - (w == last / 64 ? last % 64 : 63)));
}

void UnpackMaskRow(const std::uint64_t* bits, std::int32_t width, TColor32* mask)
{
    mask_rows::fastest().unpack(bits, width, mask);
}

void ApplyMaskRow(const TColor32* source, const std::uint64_t* bits, std::int32_t width, TColor32* picture)
{
    mask_rows::fastest().apply(source, bits, width, picture);
}

MaskBits PackMask(const TBitmap32& mask)
{
    MaskBits bits(mask.Width(), mask.Height());
    for (std::int32_t y = 0; y < mask.Height(); ++y) PackMaskRow(mask.ScanLine(y), mask.Width(), bits.Row(y));
    return bits;
}

void UnpackMask(const MaskBits& bits, TBitmap32& mask)
{
    mask.SetSize(bits.Width(), bits.Height());
    for (std::int32_t y = 0; y < bits.Height(); ++y) UnpackMaskRow(bits.Row(y), bits.Width(), mask.ScanLine(y));
}
