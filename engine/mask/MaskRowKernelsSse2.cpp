/*
 * Turns rows of mask pixels into bits, one per pixel, and uses such bits to rebuild a mask, to mix
 * source pixels with their greys, or to bring mask pixels up to date. Pixel x has bit x % 64 of
 * word x / 64, set where the pixel is not black. Each function works in whole SSE2 groups first
 * and finishes the remainder pixel by pixel or through the plain kernels. They share no state and
 * are reached through the table at the end.
 */
#include "engine/mask/MaskRowKernels.h"

#if defined(__SSE2__)
#include "engine/pixels/PixelsSse2.h"

#include <algorithm>
#include <cstddef>

namespace mask_rows {
namespace {

using sse2_pixels::GreyValues;
using sse2_pixels::LanesOf;

// A negative width becomes 0 here; cast directly, it would turn into a huge unsigned count.
std::size_t CountOf(std::int32_t width)
{
    return static_cast<std::size_t>(std::max(width, 0));
}

__m128i Load(const TColor32* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store(TColor32* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Bit i set where pixel i of the sixteen is mask_black.
unsigned BlackOfSixteen(const TColor32* p)
{
    const __m128i black = _mm_set1_epi32(static_cast<int>(mask_black));
    // Each comparison leaves 0 or -1 in a lane, which signed saturation carries unchanged down to
    // bytes, in pixel order, ready for the movemask.
    const __m128i first = _mm_packs_epi32(_mm_cmpeq_epi32(Load(p), black), _mm_cmpeq_epi32(Load(p + 4), black));
    const __m128i second = _mm_packs_epi32(_mm_cmpeq_epi32(Load(p + 8), black), _mm_cmpeq_epi32(Load(p + 12), black));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
}

// The sixteen bits from bit x on; they must all lie within the row.
unsigned SixteenBitsFrom(const std::uint64_t* bits, std::size_t x)
{
    const std::size_t word = x / 64, shift = x % 64;
    std::uint64_t value = bits[word] >> shift;
    // The next word is read only when the sixteen bits cross into it: from x = 56, eight come from
    // each word. The test also avoids a shift by 64 when shift is 0.
    if (shift > 48) value |= bits[word + 1] << (64 - shift);
    return static_cast<unsigned>(value & 0xFFFF);
}

void Pack(const TColor32* mask, std::int32_t width, std::uint64_t* bits)
{
    const std::size_t count = CountOf(width);
    std::size_t x = 0;
    for (; x + 64 <= count; x += 64) {
        const std::uint64_t black =
            std::uint64_t{BlackOfSixteen(mask + x)} | std::uint64_t{BlackOfSixteen(mask + x + 16)} << 16 |
            std::uint64_t{BlackOfSixteen(mask + x + 32)} << 32 | std::uint64_t{BlackOfSixteen(mask + x + 48)} << 48;
        // Inverting sets the bit of every pixel that is not exactly mask_black, not just of the
        // white ones.
        bits[x / 64] = ~black;
    }
    // x is a multiple of 64, so the rest starts at bit 0 of a new word. With width 100, the loop
    // does 64 pixels and the plain kernel gets 36 and bits + 1.
    if (x < count) plain.pack(mask + x, static_cast<std::int32_t>(count - x), bits + x / 64);
}

void Unpack(const std::uint64_t* bits, std::int32_t width, TColor32* mask)
{
    const std::size_t count = CountOf(width);
    const __m128i black = _mm_set1_epi32(static_cast<int>(mask_black));
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const unsigned sixteen = SixteenBitsFrom(bits, x);
        // LanesOf looks at the four low bits only, so the higher ones need no masking off.
        for (unsigned k = 0; k < 4; ++k) Store(mask + x + 4 * k, _mm_or_si128(black, LanesOf(sixteen >> (4 * k))));
    }
    for (; x < count; ++x) mask[x] = (bits[x / 64] >> (x % 64)) & 1 ? mask_white : mask_black;
}

void Apply(const TColor32* source, const std::uint64_t* bits, std::int32_t width, TColor32* picture)
{
    const std::size_t count = CountOf(width);
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        // Masks of photos are mostly whole runs of one kind.
        const unsigned sixteen = SixteenBitsFrom(bits, x);
        if (sixteen == 0xFFFF) {
            for (unsigned k = 0; k < 4; ++k) Store(picture + x + 4 * k, Load(source + x + 4 * k));
        } else if (sixteen == 0) {
            for (unsigned k = 0; k < 4; ++k) Store(picture + x + 4 * k, GreyValues(Load(source + x + 4 * k)));
        } else {
            for (unsigned k = 0; k < 4; ++k) {
                const __m128i c = Load(source + x + 4 * k);
                const __m128i keep = LanesOf(sixteen >> (4 * k));
                // Kept pixels retain the source's alpha, while grey ones come out opaque.
                Store(picture + x + 4 * k, _mm_or_si128(_mm_and_si128(keep, c), _mm_andnot_si128(keep, GreyValues(c))));
            }
        }
    }
    for (; x < count; ++x) picture[x] = (bits[x / 64] >> (x % 64)) & 1 ? source[x] : GreyValue(source[x]);
}

// A clear bit makes the pixel black; a set bit turns black into white but leaves a pixel of
// another value as it was. One word holds 64 bits, so pixels after the 64th are not touched.
void Update(TColor32* pixels, std::size_t count, std::uint64_t bits)
{
    const __m128i black = _mm_set1_epi32(static_cast<int>(mask_black));
    const std::size_t groups = std::min<std::size_t>(count, 64) / 4;
    for (std::size_t k = 0; k < groups; ++k) {
        TColor32* p = pixels + 4 * k;
        const __m128i old = Load(p);
        const __m128i white = LanesOf(static_cast<unsigned>(bits >> (4 * k)));
        // mask_black | all ones is mask_white.
        const __m128i kept_or_white = _mm_or_si128(old, _mm_cmpeq_epi32(old, black));
        Store(p, _mm_or_si128(_mm_and_si128(white, kept_or_white), _mm_andnot_si128(white, black)));
    }
    // With count 10, two groups are done and the plain kernel gets 2 pixels and bits >> 8. Sixteen
    // groups must skip this, since a shift by 64 is undefined.
    if (groups < 16) plain.update(pixels + 4 * groups, count - 4 * groups, bits >> (4 * groups));
}

}  // namespace

const Kernels sse2{Pack, Unpack, Apply, Update};

}  // namespace mask_rows
#endif
