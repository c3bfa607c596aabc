// The PNG writer: rows in, a file that libpng reads back pixel for pixel, in one piece or in
// many, with every deflating thread it asks for or with some of them refused.
#include "base/Errors.h"
#include "base/Sizes.h"
#include "tools/outputs/PngEncoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels of the kind, unlike their neighbours so that every filtered byte counts.
std::vector<TColor32> SomePixels(ImageKind kind, int width, int height)
{
    std::minstd_rand random(static_cast<unsigned>(width * 7919 + height));
    std::vector<TColor32> pixels(sizes::pixels(height, width));
    for (TColor32& pixel : pixels) {
        const auto value = static_cast<TColor32>(random());
        pixel = kind == ImageKind::picture ? (0xFF000000u | value)
                : kind == ImageKind::mask  ? MakeGrey32(static_cast<int>(value & 0xFF), 255)
                : (value & 0x100)          ? mask_white
                                           : mask_black;
    }
    return pixels;
}

// What a reader gets back: RGB for a picture, the grey level of a mask (a hard one's 1 as 255).
Bytes ReadBack(ImageKind kind, const std::vector<TColor32>& pixels)
{
    Bytes levels;
    for (const TColor32 pixel : pixels) {
        if (kind == ImageKind::picture) levels.push_back(static_cast<std::uint8_t>(RedOf32(pixel)));
        if (kind == ImageKind::picture) levels.push_back(static_cast<std::uint8_t>(GreenOf32(pixel)));
        levels.push_back(static_cast<std::uint8_t>(BlueOf32(pixel)));
    }
    return levels;
}

// The file, its rows given a few at a time; `start` starts the deflating threads.
Bytes Encode(ImageKind kind, int width, int height, const std::vector<TColor32>& pixels,
             const threads::AnyStart& start = threads::StartThread{})
{
    Bytes file;
    const auto to_file = [&file](std::span<const std::uint8_t> bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    };
    const auto writer = MakePngEncoder(width, height, kind, to_file, start);
    constexpr int rows_at_once = 7;
    for (int y = 0; y < height; y += rows_at_once)
        writer->WriteRows(pixels.data() + sizes::pixels(y, width), std::min(rows_at_once, height - y));
    writer->Finish();
    return file;
}

// The file's pixels through libpng, as 8-bit RGB or grey; empty where libpng refuses the file.
Bytes Decode(const Bytes& file, bool rgb, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    const bool size_kept =
        image.width == static_cast<png_uint_32>(width) && image.height == static_cast<png_uint_32>(height);
    image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) || !size_kept) return {};
    return pixels;
}

std::size_t ImageDataChunks(const Bytes& file)
{
    std::size_t chunks = 0;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        chunks += std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT");
        at += 12 + length;
    }
    return chunks;
}

// Starts threads until the one numbered `refused`, which the system refuses.
threads::AnyStart RefusingFrom(std::size_t refused, std::size_t& calls)
{
    return [refused, &calls](const std::function<void()>& work) {
        if (calls++ == refused) throw std::system_error(EAGAIN, std::generic_category());
        return std::thread(work);
    };
}

TEST(PngEncoder, WritesWhatLibpngReadsBackPixelForPixel)
{
    const struct {
        const char* name;
        ImageKind kind;
        int width, height;
        int bit_depth, colour_type;  // 0 grey, 2 RGB
        bool pieces;                 // more rows than one piece holds
    } cases[] = {
        {"picture", ImageKind::picture, 37, 23, 8, 2, false},
        {"soft mask", ImageKind::mask, 37, 23, 8, 0, false},
        {"hard mask, a part byte a row", ImageKind::hard_mask, 13, 9, 1, 0, false},
        {"picture of one row", ImageKind::picture, 301, 1, 8, 2, false},
        {"hard mask of one column", ImageKind::hard_mask, 1, 50, 1, 0, false},
        {"picture in pieces", ImageKind::picture, 1000, 600, 8, 2, true},
        {"soft mask in pieces", ImageKind::mask, 2003, 700, 8, 0, true},
        {"hard mask in pieces", ImageKind::hard_mask, 4100, 1100, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TColor32> pixels = SomePixels(c.kind, c.width, c.height);
        const Bytes file = Encode(c.kind, c.width, c.height, pixels);
        ASSERT_GT(file.size(), 26u);
        EXPECT_EQ(file[24], c.bit_depth);
        EXPECT_EQ(file[25], c.colour_type);
        EXPECT_EQ(Decode(file, c.kind == ImageKind::picture, c.width, c.height), ReadBack(c.kind, pixels));
        // Each piece is a chunk, and the stream's check value one more.
        EXPECT_EQ(ImageDataChunks(file) > 2, c.pieces);

        // The caller deflates what refused threads would have: the same bytes.
        for (const std::size_t refused : {0u, 1u}) {
            SCOPED_TRACE("refused from thread " + std::to_string(refused));
            std::size_t calls = 0;
            EXPECT_EQ(Encode(c.kind, c.width, c.height, pixels, RefusingFrom(refused, calls)), file);
            EXPECT_EQ(calls > 0, c.pieces);
        }
    }
}

TEST(PngEncoder, RefusesAHardMaskWithAnotherLevel)
{
    std::vector<TColor32> pixels(16, mask_white);
    pixels[11] = MakeGrey32(128, 255);
    EXPECT_THROW(Encode(ImageKind::hard_mask, 4, 4, pixels), Exception);
}

}  // namespace
