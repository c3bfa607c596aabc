#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/McuRowIndex.h"
#include "jpeg/OrderedStrips.h"
#include "tests/common/JpegFixtures.h"
#include "tests/jpeg/OrderedBands.h"
#include "tests/jpeg/PartBands.h"
#include "tests/jpeg/WholeDecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every row from the strip that holds first_row on, the rows above it left 0; the warning goes
// to `warning`.
std::vector<TColor32> DecodeIndexed(const std::vector<std::uint8_t>& file, int parts, std::int32_t first_row,
                                    std::string& warning)
{
    std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(file);
    EXPECT_TRUE(index);
    if (!index) return {};
    PartBands bands(index->Layout().width, index->Layout().height, parts);
    warning = DecodeInIndexedStrips(file, *index, parts, bands.Receiver(), first_row);
    return bands.Pixels(first_row);
}

std::vector<TColor32> DecodeIndexed(const std::vector<std::uint8_t>& file, int parts, std::int32_t first_row = 0)
{
    std::string warning;
    std::vector<TColor32> pixels = DecodeIndexed(file, parts, first_row, warning);
    EXPECT_EQ(warning, "");
    return pixels;
}

// Brightening from mid-grey at the top to white at the bottom, so smoothly that the tables made
// for it code only small DC differences, not the large values of the lower rows.
TBitmap32 Ramp(int width, int height)
{
    TBitmap32 picture;
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        const int level = 128 + 127 * y / (height - 1);
        for (int x = 0; x < width; ++x) picture.ScanLine(y)[x] = fixtures::Rgb(level, level, level);
    }
    return picture;
}

// The first whole byte of the entropy data past its middle, not after a 0xFF.
std::size_t MiddleOfData(const std::vector<std::uint8_t>& file)
{
    std::size_t at = file.size() / 2;
    while (file[at - 1] == 0xFF || file[at] == 0xFF) ++at;
    return at;
}

}  // namespace

TEST(McuRowIndex, EveryPixelEqualsADecodeOfTheWholeFile)
{
    struct Case {
        const char* name;
        int sampling[2];
        int width, height;
        bool optimize;
    };
    // Sizes that end inside an MCU, standard tables and tables made for the picture.
    const Case cases[] = {
        {"4:2:0", {2, 2}, 203, 149, false},
        {"4:2:0, optimised", {2, 2}, 203, 149, true},
        {"4:2:2", {2, 1}, 131, 77, false},
        {"4:2:2, optimised", {2, 1}, 131, 77, true},
        {"4:4:0", {1, 2}, 131, 77, true},
        {"4:4:4", {1, 1}, 99, 61, false},
        {"4:4:4, optimised", {1, 1}, 64, 128, true},
        {"4:2:0, two MCU rows", {2, 2}, 40, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = SampledPattern(c.sampling, c.width, c.height, c.optimize);
        const std::vector<TColor32> whole = DecodeWhole(file);
        ASSERT_TRUE(McuRowIndex::Prepare(file)->Walk());
        for (int parts = 1; parts <= 8; ++parts) {
            SCOPED_TRACE("parts " + std::to_string(parts));
            EXPECT_TRUE(DecodeIndexed(file, parts) == whole);
        }
        // From further down: the rows above the strip that holds the first row wanted are not made.
        const std::int32_t first_row = c.height * 2 / 3;
        const std::vector<TColor32> lower = DecodeIndexed(file, 3, first_row);
        const auto from = static_cast<std::ptrdiff_t>(first_row) * c.width;
        EXPECT_TRUE(std::equal(lower.begin() + from, lower.end(), whole.begin() + from));
    }
}

// Four components, inks as print software stores them, one block each an MCU.
TEST(McuRowIndex, CmykStripsEqualADecodeOfTheWholeFile)
{
    fixtures::JpegOptions cmyk;
    cmyk.components = 4;
    cmyk.in_space = cmyk.jpeg_space = JCS_CMYK;
    const std::vector<std::uint8_t> file = fixtures::EncodeJpeg(fixtures::Pattern(75, 203), cmyk);
    const std::vector<TColor32> whole = DecodeWhole(file);
    ASSERT_TRUE(McuRowIndex::Prepare(file)->Walk());
    for (int parts : {2, 5}) EXPECT_TRUE(DecodeIndexed(file, parts) == whole) << parts;
}

TEST(McuRowIndex, RowsWhoseDcTheTablesCannotCodeAbsoluteStartNoStrip)
{
    fixtures::JpegOptions options;
    options.optimize_coding = true;
    const std::vector<std::uint8_t> file = fixtures::EncodeJpeg(Ramp(48, 512), options);
    std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(file);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->Walk());
    EXPECT_GT(index->RowsNotCut(), 0);
    const std::vector<TColor32> whole = DecodeWhole(file);
    for (int parts : {2, 5, 8}) EXPECT_TRUE(DecodeIndexed(file, parts) == whole) << parts;
}

TEST(McuRowIndex, FilesOfOtherKindsHaveNone)
{
    const TBitmap32 picture = fixtures::Pattern(64, 64);
    fixtures::JpegOptions markers;
    markers.restart_in_rows = 1;
    fixtures::JpegOptions progressive;
    progressive.progressive = true;
    fixtures::JpegOptions grey;
    grey.in_space = JCS_GRAYSCALE;
    grey.components = 1;
    grey.jpeg_space = JCS_GRAYSCALE;
    const std::vector<std::uint8_t> plain = fixtures::EncodeJpeg(picture);
    ASSERT_TRUE(McuRowIndex::Prepare(plain));
    const std::vector<std::uint8_t> refused[] = {
        fixtures::EncodeJpeg(picture, markers),
        fixtures::EncodeJpeg(picture, progressive),
        fixtures::EncodeJpeg(picture, grey),
        std::vector<std::uint8_t>(plain.begin(), plain.end() - 2),  // no end-of-image marker
        std::vector<std::uint8_t>(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2)),
    };
    for (const auto& file : refused) EXPECT_FALSE(McuRowIndex::Prepare(file));
}

// Data that the walk cannot read is decoded by one decoder of the file from the first strip
// that the walk did not reach, with the whole decode's pixels and warning.
TEST(McuRowIndex, DamagedDataDecodesAsAWholeDecodeDoes)
{
    const std::vector<std::uint8_t> good = fixtures::EncodeJpeg(fixtures::Pattern(96, 256));
    std::vector<std::uint8_t> bad_code = good;
    const std::size_t middle = MiddleOfData(good);
    for (std::size_t i = 0; i < 8; ++i) bad_code[middle + i] = i % 2 ? 0x00 : 0xFF;  // 32 ones: no code
    std::vector<std::uint8_t> past_the_end = good;
    past_the_end.insert(past_the_end.end() - 2, {0x12, 0x34});
    for (const auto* file : {&bad_code, &past_the_end}) {
        JpegDecoder whole_decoder(*file);
        whole_decoder.Start(false);
        std::vector<TColor32> whole(sizes::pixels(256, 96));
        whole_decoder.ReadRows(0, 256, [&](std::int32_t y) { return whole.data() + sizes::pixels(y, 96); });
        whole_decoder.Finish();
        if (file == &bad_code) {
            EXPECT_NE(whole_decoder.Warning(), "");
        }
        std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(*file);
        ASSERT_TRUE(index);
        EXPECT_FALSE(index->Walk());
        for (int parts : {1, 3, 8}) {
            std::string warning;
            EXPECT_TRUE(DecodeIndexed(*file, parts, 0, warning) == whole) << parts;
            EXPECT_EQ(warning, whole_decoder.Warning());
        }
    }
}

namespace {

// The bands of an ordered decode in strips of about `bytes` in flight, each checked to come in
// order in a room of its own, into one picture.
std::vector<TColor32> DecodeInOrder(const std::vector<std::uint8_t>& file, int threads, std::uint64_t bytes,
                                    OrderedEnd& end, std::int32_t stop_after = -1)
{
    std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(file);
    EXPECT_TRUE(index);
    if (!index) return {};
    OrderedBands bands(index->Layout().width, index->Layout().height, stop_after);
    end = DecodeIndexedInOrder(*index, threads, bands.At(), bands.Receiver(), bytes);
    EXPECT_EQ(end.rows_done, bands.NextRow());
    return bands.Pixels();
}

}  // namespace

TEST(McuRowIndex, StripsInOrderGiveTheBandsOfAWholeDecode)
{
    const struct {
        const char* name;
        int sampling[2];
        int width, height;
    } cases[] = {{"4:2:0", {2, 2}, 203, 301},
                 {"4:2:2", {2, 1}, 131, 200},
                 {"4:4:0", {1, 2}, 90, 250},
                 {"4:4:4", {1, 1}, 99, 161}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = SampledPattern(c.sampling, c.width, c.height);
        const std::vector<TColor32> whole = DecodeWhole(file);
        // Strips of two bands, and of more; on one thread and several.
        for (const int threads : {1, 3, 8}) {
            for (const std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t(c.width) * 4 * 100 * 3}) {
                OrderedEnd end;
                EXPECT_TRUE(DecodeInOrder(file, threads, bytes, end) == whole) << threads << " " << bytes;
                EXPECT_EQ(end.rows_done, c.height);
                EXPECT_FALSE(end.walk_stopped);
                EXPECT_EQ(end.warning, "");
            }
        }
        // A receiver that does not go on gets no band after.
        OrderedEnd end;
        DecodeInOrder(file, 4, 1, end, 48);
        EXPECT_EQ(end.rows_done, 48);
    }
}

// Where the walk stops, the strips above are handed on and the rest is left to one decoder.
TEST(McuRowIndex, StripsInOrderStopAtDataTheWalkCannotRead)
{
    std::vector<std::uint8_t> file = fixtures::EncodeJpeg(fixtures::Pattern(96, 512));
    const std::size_t middle = MiddleOfData(file);
    for (std::size_t i = 0; i < 8; ++i) file[middle + i] = i % 2 ? 0x00 : 0xFF;  // 32 ones: no code
    const std::vector<TColor32> whole = DecodeWhole(file);
    OrderedEnd end;
    const std::vector<TColor32> pixels = DecodeInOrder(file, 4, 1, end);
    EXPECT_TRUE(end.walk_stopped);
    EXPECT_GT(end.rows_done, 0);
    EXPECT_LT(end.rows_done, 512);
    const auto done = static_cast<std::ptrdiff_t>(end.rows_done) * 96;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + done, whole.begin()));
}
