/*
 * Turns one row of PNG image data at a time into TColor32 pixels, in two steps that keep no state
 * between calls. UnfilterRow picks a filter by the row's first byte and rebuilds the samples from
 * the row above and the pixel to the left, so rows must go through it from the top down.
 * ConvertRow then widens or narrows those samples to 8-bit ARGB. RowsReadHere tells beforehand
 * whether a kind of image fits this path.
 */
#include "formats/PngRows.h"

#include "base/Sizes.h"
#include "formats/ReaderParts.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t PngRowKind::Channels() const
{
    // A colour type outside 0, 2 and 4 counts as four channels, so a kind must pass RowsReadHere
    // before its sizes mean anything.
    return colour_type == 0 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
}

std::size_t PngRowKind::RowBytes() const
{
    return sizes::product(static_cast<std::uint64_t>(width), PixelBytes());
}

// Palette images (type 3) are refused as ConvertRow has no palette to look up, and depths under 8
// as PixelBytes would give 0 for them.
bool RowsReadHere(int depth, int colour_type, bool has_transparency_chunk, bool interlaced)
{
    const bool kind = colour_type == 0 || colour_type == 2 || colour_type == 4 || colour_type == 6;
    return (depth == 8 || depth == 16) && kind && !has_transparency_chunk && !interlaced;
}

namespace {

// The neighbour nearest to left + up - up_left, with ties going to left, then up, as the PNG
// standard orders them. For left 6, up 12, up_left 10 the estimate is 8 and the distances are 2, 4
// and 2, so left wins; another order would decode wrongly.
std::uint8_t Paeth(int left, int up, int up_left)
{
    const int p = left + up - up_left;
    const int to_left = std::abs(p - left), to_up = std::abs(p - up), to_up_left = std::abs(p - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(to_up <= to_up_left ? up : up_left);
}

#if defined(__SSE2__)
template <std::size_t bytes>
__m128i Load(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    // Copies just `bytes` bytes, so a load at the end of a row does not read past it; the rest of
    // the register stays zero.
    std::memcpy(&v, p, bytes);
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v));
}

template <std::size_t bytes>
void Store(std::uint8_t* p, __m128i pixel)
{
    std::uint64_t v = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&v), pixel);
    std::memcpy(p, &v, bytes);
}

// Sub and Average a pixel a step, its bytes at once. For Average the pixel before is kept
// inverted: the average rounded down is then the rounded-up average of the inverted bytes,
// inverted, and the next pixel inverted is that average less the filtered bytes, two steps.
// Pixels are loaded and stored 4 or 8 bytes wide, the bytes past one rewritten by the next.
template <std::size_t pixel_bytes, bool average>
void UnfilterSse2(const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t n)
{
    constexpr std::size_t wide = pixel_bytes <= 4 ? 4 : 8;
    const __m128i ones = _mm_set1_epi8(-1);
    // The pixel before the first counts as zero, which is all ones once inverted.
    __m128i left = average ? ones : _mm_setzero_si128();
    const auto step = [&](__m128i filtered, __m128i above) {
        // With left 10, above 21 and filtered 5: the inverses 245 and 234 average to 240, less 5
        // is 235, and inverted that is 20, the same as (10 + 21) / 2 + 5.
        left = average ? _mm_sub_epi8(_mm_avg_epu8(left, _mm_xor_si128(above, ones)), filtered)
                       : _mm_add_epi8(filtered, left);
        return average ? _mm_xor_si128(left, ones) : left;
    };
    std::size_t i = 0;
    for (; i + wide <= n; i += pixel_bytes) Store<wide>(out + i, step(Load<wide>(in + i), Load<wide>(up + i)));
    // The pixels too near the end for a wide store. With 3-byte pixels and n = 9, the loop above
    // does those at 0 and 3, and this one the pixel at 6.
    for (; i + pixel_bytes <= n; i += pixel_bytes)
        Store<pixel_bytes>(out + i, step(Load<pixel_bytes>(in + i), Load<pixel_bytes>(up + i)));
}
#endif

enum class LookingBack { sub = 1, average = 3, paeth = 4 };

// Sub, Average and Paeth look back by a pixel: the pixel before is kept in registers, as reading
// it back from the row just written waits on the store each time.
template <LookingBack filter, std::size_t pixel_bytes>
void UnfilterLookingBack(const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t n)
{
#if defined(__SSE2__)
    // Paeth, and pixels of 1 or 2 bytes, take the plain loop below.
    if constexpr (filter != LookingBack::paeth && pixel_bytes >= 3) {
        UnfilterSse2<pixel_bytes, filter == LookingBack::average>(in, up, out, n);
        return;
    }
#endif
    // Zeros stand for the pixels left of the row's start, as the filters define them.
    std::uint8_t left[pixel_bytes] = {}, up_left[pixel_bytes] = {};
    for (std::size_t i = 0; i + pixel_bytes <= n; i += pixel_bytes)
        for (std::size_t c = 0; c < pixel_bytes; ++c) {
            const std::uint8_t above = up[i + c];
            // The average is summed as int, so its ninth bit is kept: 200 and 100 give 150.
            const std::uint8_t guess = filter == LookingBack::sub ? left[c]
                                       : filter == LookingBack::average
                                           ? static_cast<std::uint8_t>((left[c] + above) >> 1)
                                           : Paeth(left[c], above, up_left[c]);
            // The sum wraps modulo 256, as PNG filtering does: 250 plus a guess of 10 is 4.
            left[c] = out[i + c] = static_cast<std::uint8_t>(in[i + c] + guess);
            up_left[c] = above;
        }
}

// Turns the pixel size into a template argument, so that the inner loop has a fixed length. Kinds
// that pass RowsReadHere have pixels of 1, 2, 3, 4, 6 or 8 bytes, which leaves 8 for the default.
template <LookingBack filter>
void UnfilterLookingBack(const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t n,
                         std::size_t pixel_bytes)
{
    switch (pixel_bytes) {
    case 1:
        return UnfilterLookingBack<filter, 1>(in, up, out, n);
    case 2:
        return UnfilterLookingBack<filter, 2>(in, up, out, n);
    case 3:
        return UnfilterLookingBack<filter, 3>(in, up, out, n);
    case 4:
        return UnfilterLookingBack<filter, 4>(in, up, out, n);
    case 6:
        return UnfilterLookingBack<filter, 6>(in, up, out, n);
    default:
        return UnfilterLookingBack<filter, 8>(in, up, out, n);
    }
}

}  // namespace

bool UnfilterRow(std::span<const std::uint8_t> filtered, std::span<const std::uint8_t> above,
                 std::span<std::uint8_t> row, std::size_t pixel_bytes)
{
    // `filtered` must hold one byte more than `row`, and `above` at least as many as `row`;
    // neither is checked here.
    const std::uint8_t* in = filtered.data() + 1;
    const std::uint8_t* up = above.data();
    std::uint8_t* out = row.data();
    const std::size_t n = row.size();
    switch (filtered[0]) {
    case 0:
        std::memcpy(out, in, n);
        return true;
    case 1:
        UnfilterLookingBack<LookingBack::sub>(in, up, out, n, pixel_bytes);
        return true;
    case 2:
        // Up needs no pixel to the left, so its bytes do not depend on each other.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
        return true;
    case 3:
        UnfilterLookingBack<LookingBack::average>(in, up, out, n, pixel_bytes);
        return true;
    case 4:
        UnfilterLookingBack<LookingBack::paeth>(in, up, out, n, pixel_bytes);
        return true;
    default:
        return false;
    }
}

void ConvertRow(const PngRowKind& kind, const std::uint8_t* s, TColor32* pixels)
{
    const std::int32_t width = kind.width;
    if (kind.depth == 8) {
        switch (kind.colour_type) {
        case 0:
            for (std::int32_t x = 0; x < width; ++x, ++s) pixels[x] = Argb(s[0], s[0], s[0], 255);
            return;
        case 4:
            for (std::int32_t x = 0; x < width; ++x, s += 2) pixels[x] = Argb(s[0], s[0], s[0], s[1]);
            return;
        case 2:
            for (std::int32_t x = 0; x < width; ++x, s += 3) pixels[x] = Argb(s[0], s[1], s[2], 255);
            return;
        default:
            for (std::int32_t x = 0; x < width; ++x, s += 4) pixels[x] = Argb(s[0], s[1], s[2], s[3]);
            return;
        }
    }
    // PNG stores 16-bit samples high byte first: the bytes 128 and 0 make 32768, which To8Bits
    // turns into 128.
    const auto at = [](const std::uint8_t* p, std::size_t i) {
        return To8Bits(std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1]);
    };
    const std::size_t channels = kind.Channels();
    for (std::int32_t x = 0; x < width; ++x, s += 2 * channels) {
        const std::uint32_t first = at(s, 0);
        if (channels <= 2)
            pixels[x] = Argb(first, first, first, channels == 2 ? at(s, 1) : 255);
        else
            pixels[x] = Argb(first, at(s, 1), at(s, 2), channels == 4 ? at(s, 3) : 255);
    }
}
