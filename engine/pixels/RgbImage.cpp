/*
 * Holds an image as blue, green and red bytes without padding, and converts bands of rows from and
 * to 32-bit pixels. StoreRows and LoadRows locate the band and leave the work to Pack and Unpack.
 * These go through AVX2 where present, then four pixels at a time, then single ones, each stage
 * continuing where the last stopped.
 */
#include "engine/pixels/RgbImage.h"

#include "base/Errors.h"
#include "base/Sizes.h"
#include "engine/pixels/CpuFeatures.h"
#include "engine/pixels/RgbPackingAvx2.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr TColor32 opaque = 0xFF000000u;
constexpr TColor32 rgb = 0x00FFFFFFu;

// Four pixels to twelve bytes and back, in whole 32-bit words: the compiler keeps these in
// registers where a byte at a time would not. With AVX2, eight at a time first.
void Pack(const TColor32* pixels, std::size_t count, std::uint8_t* bytes)
{
    std::size_t i = 0;
#if defined(SELKORA_AVX2)
    if (CpuHasAvx2()) {
        i = avx2::PackRgb(pixels, count, bytes);
        // The AVX2 step may stop short of count, so bytes moves on by three for each pixel done to
        // stay level with i.
        bytes += 3 * i;
    }
#endif
    for (; i + 4 <= count; i += 4, bytes += 12) {
        const TColor32 p0 = pixels[i], p1 = pixels[i + 1], p2 = pixels[i + 2], p3 = pixels[i + 3];
        // The words hold p0 and p1's blue; p1's green and red with p2's blue and green; p2's red
        // and p3. The left shifts push out the alphas that are not masked.
        const std::uint32_t words[3] = {(p0 & rgb) | p1 << 24, (p1 & rgb) >> 8 | p2 << 16, (p2 & rgb) >> 16 | p3 << 8};
        std::memcpy(bytes, words, sizeof words);
    }
    for (; i < count; ++i, bytes += 3) {
        const TColor32 p = pixels[i];
        bytes[0] = static_cast<std::uint8_t>(p);
        bytes[1] = static_cast<std::uint8_t>(p >> 8);
        bytes[2] = static_cast<std::uint8_t>(p >> 16);
    }
}

void Unpack(const std::uint8_t* bytes, std::size_t count, TColor32* pixels)
{
    std::size_t i = 0;
#if defined(SELKORA_AVX2)
    if (CpuHasAvx2()) {
        i = avx2::UnpackRgb(bytes, count, pixels);
        bytes += 3 * i;
    }
#endif
    for (; i + 4 <= count; i += 4, bytes += 12) {
        std::uint32_t w[3];
        std::memcpy(w, bytes, sizeof w);
        pixels[i] = opaque | (w[0] & rgb);
        // The blue is the top byte of w[0], green and red the low half of w[1]; the mask drops the
        // next pixel's blue.
        pixels[i + 1] = opaque | w[0] >> 24 | (w[1] << 8 & rgb);
        pixels[i + 2] = opaque | w[1] >> 16 | (w[2] << 16 & rgb);
        pixels[i + 3] = opaque | w[2] >> 8;
    }
    for (; i < count; ++i, bytes += 3)
        pixels[i] = opaque | TColor32{bytes[2]} << 16 | TColor32{bytes[1]} << 8 | bytes[0];
}

}  // namespace

RgbImage::RgbImage(std::int32_t width, std::int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    try {
        bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(
            sizes::product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 3));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    width_ = width;
    height_ = height;
}

std::uint8_t* RgbImage::RowBytes(std::int32_t y) const
{
    return bytes_.get() + sizes::offset(y, width_) * 3;
}

void RgbImage::StoreRows(std::int32_t first_row, std::int32_t rows, const TColor32* pixels)
{
    // Rows lie end to end, so a whole band is packed as one run of rows * width_ pixels.
    Pack(pixels, sizes::offset(rows, width_), RowBytes(first_row));
}

void RgbImage::LoadRows(std::int32_t first_row, std::int32_t rows, TColor32* pixels) const
{
    Unpack(RowBytes(first_row), sizes::offset(rows, width_), pixels);
}
