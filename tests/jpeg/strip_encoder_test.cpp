#include "jpeg/JpegStripEncoder.h"

#include "jpeg/JpegErrors.h"

#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace {

enum class Content { pattern, noise, flat };

TBitmap32 Picture(int width, int height, Content content)
{
    if (content == Content::pattern) return fixtures::Pattern(width, height);
    TBitmap32 bmp;
    bmp.SetSize(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bmp.WritePixel(x, y,
                           content == Content::flat
                               ? fixtures::Rgb(200, 60, 40)
                               : fixtures::Rgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return bmp;
}

std::vector<std::uint8_t> SingleThreaded(const TBitmap32& picture, const JpegEncoding& encoding)
{
    JPEGEncoder encoder(picture.Width(), picture.Height(), encoding);
    encoder.WriteRows(picture.Bits(), picture.Height());
    return encoder.Finish();
}

// The rows in pieces of `piece` rows, as bands come.
void WriteInPieces(JpegStripEncoder& encoder, const TBitmap32& picture, int piece)
{
    for (int row = 0; row < picture.Height(); row += piece)
        encoder.WriteRows(picture.Bits() + std::size_t(row) * std::size_t(picture.Width()),
                          std::min(piece, picture.Height() - row));
}

struct Case {
    int width, height, sampling, quality;
    std::size_t workers;
    StripLayout layout;
    Content content;
    int piece;  // rows written at a time
};

TEST(JpegStripEncoder, MakesTheSingleThreadedBytes)
{
    const Case cases[] = {
        {64, 48, 420, 90, 1, {}, Content::pattern, 48},       // 4:2:0, whole MCUs
        {67, 53, 420, 90, 3, {1, 0}, Content::pattern, 7},    // edges inside an MCU, strips of one MCU row
        {67, 53, 422, 75, 2, {1, 0}, Content::noise, 16},     // 4:2:2
        {61, 45, 444, 100, 4, {1, 0}, Content::noise, 5},     // 4:4:4, every coefficient at work
        {200, 150, 420, 1, 5, {2, 0}, Content::pattern, 33},  // quality 1: long runs of zeros
        {33, 70, 444, 90, 8, {1, 0}, Content::flat, 70},      // flat colour: blocks of DC alone
        {17, 16, 420, 90, 6, {1, 0}, Content::noise, 16},     // one MCU row, fewer strips than workers
        {250, 9, 422, 75, 2, {}, Content::noise, 3},          // a last strip shorter than the MCU
        {1, 1, 420, 90, 2, {}, Content::pattern, 1},          // one pixel
        {300, 211, 420, 95, 4, {3, 0}, Content::noise, 64},   // strips of three MCU rows
        {300, 211, 420, 90, 4, {2, 3}, Content::noise, 40},   // runs of three MCUs, the last at the edge
        {100, 37, 422, 80, 3, {0, 1}, Content::pattern, 37},  // runs of one MCU
        {129, 70, 444, 90, 7, {0, 4}, Content::noise, 9},     // 4:4:4 runs, a last run of one column
        {512, 40, 420, 90, 4, {0, 0}, Content::pattern, 16},  // as the encoder cuts it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.sampling) +
                     " q" + std::to_string(c.quality) + ", " + std::to_string(c.workers) + " workers, strips of " +
                     std::to_string(c.layout.mcu_rows) + " MCU rows, " + std::to_string(c.layout.mcu_columns) +
                     " MCUs");
        const TBitmap32 picture = Picture(c.width, c.height, c.content);
        const JpegEncoding encoding{c.quality, c.sampling, {}};
        JpegStripEncoder encoder(c.width, c.height, encoding, {}, c.workers, c.layout);
        WriteInPieces(encoder, picture, c.piece);
        EXPECT_EQ(encoder.Finish(), SingleThreaded(picture, encoding));
    }
}

TEST(JpegStripEncoder, CarriesTheMarkersAndFeedsTheSinkInOrder)
{
    const TBitmap32 picture = Picture(400, 300, Content::noise);
    JpegEncoding encoding{90, 420, {}};
    encoding.markers.push_back({JPEG_APP0 + 1, std::vector<std::uint8_t>(1000, 0x45)});
    encoding.markers.push_back({JPEG_APP0 + 2, std::vector<std::uint8_t>(65533, 0xFF)});
    std::vector<std::uint8_t> sunk;
    int calls = 0;
    JpegStripEncoder encoder(picture.Width(), picture.Height(), encoding,
                             [&](std::span<const std::uint8_t> bytes) {
                                 sunk.insert(sunk.end(), bytes.begin(), bytes.end());
                                 ++calls;
                             },
                             3, {1, 5});
    WriteInPieces(encoder, picture, 40);
    EXPECT_TRUE(encoder.Finish().empty());
    EXPECT_EQ(sunk, SingleThreaded(picture, encoding));
    EXPECT_GT(calls, 0);
}

// With no thread to be had, the caller codes every strip itself.
TEST(JpegStripEncoder, CodesOnTheCallersThreadWhereNoneStarts)
{
    const TBitmap32 picture = Picture(90, 70, Content::pattern);
    const JpegEncoding encoding{85, 420, {}};
    const threads::AnyStart refuse = [](const std::function<void()>&) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    JpegStripEncoder encoder(picture.Width(), picture.Height(), encoding, {}, 4, {1, 2}, refuse);
    WriteInPieces(encoder, picture, 10);
    EXPECT_EQ(encoder.Finish(), SingleThreaded(picture, encoding));
}

TEST(JpegStripEncoder, RefusesRowsMissingOrTooMany)
{
    const TBitmap32 picture = Picture(40, 40, Content::noise);
    const JpegEncoding encoding{90, 420, {}};
    {
        JpegStripEncoder encoder(40, 41, encoding, {}, 2);
        encoder.WriteRows(picture.Bits(), 40);
        EXPECT_THROW(encoder.Finish(), EJPEG);
    }
    JpegStripEncoder encoder(40, 39, encoding, {}, 2);
    EXPECT_THROW(encoder.WriteRows(picture.Bits(), 40), EJPEG);
}

// A sink that fails: its exception comes out, and the workers stop.
TEST(JpegStripEncoder, RaisesWhatTheSinkRaises)
{
    const TBitmap32 picture = Picture(600, 400, Content::noise);
    JpegStripEncoder encoder(
        picture.Width(), picture.Height(), {90, 444, {}},
        [](std::span<const std::uint8_t>) { throw Exception("disk full"); }, 3);
    EXPECT_THROW(
        {
            WriteInPieces(encoder, picture, 16);
            encoder.Finish();
        },
        Exception);
}

}  // namespace
