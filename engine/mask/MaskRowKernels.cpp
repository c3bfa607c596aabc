/*
 * Portable per-pixel forms of the row kernels, gathered in one table, and the choice between that
 * table and the SSE2 one. The choice is made when the code is built, so fastest() tests nothing at
 * run time.
 */
#include "engine/mask/MaskRowKernels.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace mask_rows {
namespace {

bool BitAt(const std::uint64_t* bits, std::size_t x)
{
    return (bits[x / 64] >> (x % 64)) & 1;
}

void PackPlain(const TColor32* mask, std::int32_t width, std::uint64_t* bits)
{
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0));
    for (std::size_t first = 0; first < count; first += 64) {
        const std::size_t n = std::min<std::size_t>(64, count - first);
        std::uint64_t word = 0;
        // Bits from n up stay 0, which keeps the padding past the width clear; MaskBits compares
        // whole words and relies on it. At width 70 the second word fills only bits 0 to 5.
        for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{mask[first + i] != mask_black} << i;
        bits[first / 64] = word;
    }
}

void UnpackPlain(const std::uint64_t* bits, std::int32_t width, TColor32* mask)
{
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0));
    for (std::size_t x = 0; x < count; ++x) mask[x] = BitAt(bits, x) ? mask_white : mask_black;
}

void ApplyPlain(const TColor32* source, const std::uint64_t* bits, std::int32_t width, TColor32* picture)
{
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0));
    for (std::size_t x = 0; x < count; ++x) picture[x] = BitAt(bits, x) ? source[x] : GreyValue(source[x]);
}

TColor32 Updated(TColor32 pixel, bool white)
{
    // A white pixel that is not mask_black keeps its exact value, so only pixels on the wrong side
    // change.
    return !white ? mask_black : pixel == mask_black ? mask_white : pixel;
}

void UpdatePlain(TColor32* pixels, std::size_t count, std::uint64_t bits)
{
    // More than 64 pixels would shift by the word's full size, which is undefined.
    for (std::size_t i = 0; i < count; ++i) pixels[i] = Updated(pixels[i], (bits >> i) & 1);
}

}  // namespace

const Kernels plain{PackPlain, UnpackPlain, ApplyPlain, UpdatePlain};

const Kernels& fastest()
{
#if defined(__SSE2__)
    return sse2;
#else
    return plain;
#endif
}

}  // namespace mask_rows
