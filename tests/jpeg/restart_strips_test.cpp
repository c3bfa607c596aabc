#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/OrderedStrips.h"
#include "jpeg/RestartStrips.h"
#include "tests/common/JpegFixtures.h"
#include "tests/jpeg/OrderedBands.h"
#include "tests/jpeg/PartBands.h"
#include "tests/jpeg/WholeDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every row from the strip that holds first_row on, the rows above it left 0.
std::vector<TColor32> DecodeStrips(const std::vector<std::uint8_t>& file, const RestartLayout& layout, int parts,
                                   std::int32_t first_row = 0)
{
    PartBands bands(layout.width, layout.height, parts);
    EXPECT_EQ(DecodeInStrips(file, layout, parts, bands.Receiver(), first_row), "");
    return bands.Pixels(first_row);
}

struct StripCase {
    const char* name;
    int sampling[2];
    int restart_interval, restart_in_rows;
    int width, height;
};

std::vector<std::uint8_t> EncodeCase(const StripCase& c)
{
    fixtures::JpegOptions options;
    options.luma_sampling[0] = c.sampling[0];
    options.luma_sampling[1] = c.sampling[1];
    options.restart_interval = c.restart_interval;
    options.restart_in_rows = c.restart_in_rows;
    return fixtures::EncodeJpeg(fixtures::Pattern(c.width, c.height), options);
}

// 512 rows with a restart marker at every MCU row: 32 bands, in up to 32 strips.
std::vector<std::uint8_t> RestartAtEveryRow()
{
    fixtures::JpegOptions options;
    options.restart_in_rows = 1;
    return fixtures::EncodeJpeg(fixtures::Pattern(64, 512), options);
}

}  // namespace

TEST(RestartStrips, EveryPixelEqualsADecodeOfTheWholeFile)
{
    // 4:2:0 rows of 16 pixels, the others of 8; widths and heights that end inside an MCU.
    const StripCase cases[] = {
        {"4:2:0, a marker each MCU row", {2, 2}, 0, 1, 203, 149},
        {"4:2:0, every two MCU rows", {2, 2}, 0, 2, 203, 149},
        {"4:2:0, every half MCU row", {2, 2}, 7, 0, 224, 150},
        {"4:2:2, every MCU row", {2, 1}, 0, 1, 131, 77},
        {"4:4:0, every MCU row", {1, 2}, 0, 1, 131, 77},
        {"4:4:4, every MCU row", {1, 1}, 0, 1, 99, 61},
        {"4:4:4, every one and a half MCU rows", {1, 1}, 24, 0, 128, 100},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = EncodeCase(c);
        const std::optional<RestartLayout> layout = FindRestartLayout(file);
        ASSERT_TRUE(layout);
        const std::vector<TColor32> whole = DecodeWhole(file);
        for (int parts : {1, 2, 3, 8}) {
            SCOPED_TRACE("parts " + std::to_string(parts));
            EXPECT_TRUE(DecodeStrips(file, *layout, parts) == whole);
        }
        // From further down: the rows above the strip that holds the first row wanted are not made.
        const std::int32_t first_row = c.height * 2 / 3;
        const std::vector<TColor32> lower = DecodeStrips(file, *layout, 3, first_row);
        const auto from = static_cast<std::ptrdiff_t>(first_row) * c.width;
        EXPECT_TRUE(std::equal(lower.begin() + from, lower.end(), whole.begin() + from));
        EXPECT_EQ(lower.front(), TColor32{0});
    }
}

TEST(RestartStrips, RowsWantedFirstMakeAStripOfTheirOwnOnBandEdges)
{
    const auto layout = [](std::int32_t mcu_height, std::int32_t mcu_rows, std::int32_t cut_every) {
        CutLayout cut;
        cut.mcu_height = mcu_height;
        cut.mcu_rows = mcu_rows;
        for (std::int32_t row = 0; row < mcu_rows; row += cut_every) cut.cut_rows.push_back(row);
        return cut;
    };
    const struct {
        const char* name;
        CutLayout layout;
        std::vector<std::int32_t> starts;
        WantedRows wanted;
        std::vector<std::int32_t> cut;
    } cases[] = {
        {"none wanted", layout(16, 13, 1), {0, 3, 6, 9, 13}, {}, {0, 3, 6, 9, 13}},
        {"within a strip", layout(16, 13, 1), {0, 3, 6, 9, 13}, {152, 162}, {0, 3, 6, 9, 11, 13}},
        {"across a start", layout(16, 13, 1), {0, 3, 6, 9, 13}, {80, 110}, {0, 3, 5, 7, 9, 13}},
        {"the last rows", layout(16, 13, 1), {0, 3, 6, 9, 13}, {190, 203}, {0, 3, 6, 9, 11, 13}},
        {"above the first strip", layout(16, 13, 1), {6, 9, 13}, {0, 20}, {6, 9, 13}},
        {"markers every third row", layout(16, 13, 3), {0, 3, 6, 9, 13}, {152, 162}, {0, 3, 6, 9, 12, 13}},
        {"8 rows to an MCU row", layout(8, 26, 1), {0, 6, 13, 20, 26}, {152, 162}, {0, 6, 13, 18, 22, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutAroundWanted(c.layout, c.starts, c.wanted), c.cut);
    }
}

TEST(RestartStrips, FilesThatCannotBeCutHaveNoLayout)
{
    const TBitmap32 picture = fixtures::Pattern(64, 64);
    fixtures::JpegOptions no_markers;
    fixtures::JpegOptions grey;
    grey.in_space = JCS_GRAYSCALE;
    grey.components = 1;
    grey.jpeg_space = JCS_GRAYSCALE;
    grey.restart_in_rows = 1;
    fixtures::JpegOptions progressive;
    progressive.progressive = true;
    progressive.restart_in_rows = 1;
    for (const auto* options : {&no_markers, &grey, &progressive})
        EXPECT_FALSE(FindRestartLayout(fixtures::EncodeJpeg(picture, *options)));

    // A marker lost or out of turn: the whole file goes to one decoder, which resynchronises.
    fixtures::JpegOptions marked;
    marked.restart_in_rows = 1;
    const std::vector<std::uint8_t> good = fixtures::EncodeJpeg(picture, marked);
    ASSERT_TRUE(FindRestartLayout(good));
    std::vector<std::uint8_t> swapped = good;
    for (std::size_t i = good.size() - 3; i > 0; --i)
        if (swapped[i] == 0xFF && swapped[i + 1] == 0xD1) {
            swapped[i + 1] = 0xD3;
            break;
        }
    EXPECT_FALSE(FindRestartLayout(swapped));
    EXPECT_FALSE(FindRestartLayout(std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)));
}

TEST(RestartStrips, AFailingPartStopsTheOthersAndItsFailureIsRaised)
{
    const std::vector<std::uint8_t> file = RestartAtEveryRow();
    const std::optional<RestartLayout> layout = FindRestartLayout(file);
    ASSERT_TRUE(layout);
    EXPECT_THROW(DecodeInStrips(file, *layout, 4,
                                [](int part, std::int32_t, std::int32_t, const TColor32*) {
                                    if (part == 2) throw std::runtime_error("receiver failed");
                                    return true;
                                }),
                 std::runtime_error);
}

// A receiver that does not go on stops every strip at its next band, and nothing is raised.
TEST(RestartStrips, AReceiverThatDoesNotGoOnStopsEveryPart)
{
    const std::vector<std::uint8_t> file = RestartAtEveryRow();
    const std::optional<RestartLayout> layout = FindRestartLayout(file);
    ASSERT_TRUE(layout);
    std::atomic<int> bands = 0;
    DecodeInStrips(file, *layout, 4, [&](int, std::int32_t, std::int32_t, const TColor32*) {
        ++bands;
        return false;
    });
    EXPECT_GE(bands, 1);
    EXPECT_LE(bands, 4);  // at most one band a part: 512 rows make 32 bands
}

// Damaged entropy data within a strip: its decoder works round it as a decoder of the whole file
// does, and the first warning is the whole file's.
TEST(RestartStrips, DamageInAStripGivesThePixelsAndTheWarningOfAWholeDecode)
{
    std::vector<std::uint8_t> file = RestartAtEveryRow();
    const std::optional<RestartLayout> intact = FindRestartLayout(file);
    ASSERT_TRUE(intact);
    // Garbage over the middle of an interval of the lower half, its markers left as they are.
    const std::size_t from = intact->data_starts[24] + 4, to = intact->data_starts[25] - 6;
    ASSERT_LT(from, to);
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to), 0xA5);
    const std::optional<RestartLayout> layout = FindRestartLayout(file);
    ASSERT_TRUE(layout);
    JpegDecoder whole_decoder(file);
    whole_decoder.Start(false);
    std::vector<TColor32> whole(static_cast<std::size_t>(layout->width) * static_cast<std::size_t>(layout->height));
    whole_decoder.ReadRows(0, layout->height, [&](std::int32_t y) {
        return whole.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout->width);
    });
    whole_decoder.Finish();
    ASSERT_NE(whole_decoder.Warning(), "");

    std::vector<TColor32> pixels(whole.size());
    const std::string warning =
        DecodeInStrips(file, *layout, 4, [&](int, std::int32_t first, std::int32_t count, const TColor32* rows) {
            std::copy_n(rows, static_cast<std::size_t>(count) * static_cast<std::size_t>(layout->width),
                        pixels.begin() + static_cast<std::ptrdiff_t>(first) * layout->width);
            return true;
        });
    EXPECT_EQ(warning, whole_decoder.Warning());
    EXPECT_TRUE(pixels == whole);
}

namespace {

// The bands of an ordered decode at the markers in strips of about `bytes` in flight, each
// checked to come in order in a room of its own, into one picture.
std::vector<TColor32> DecodeAtMarkers(const std::vector<std::uint8_t>& file, std::int32_t width, std::int32_t height,
                                      int threads, std::uint64_t bytes, std::optional<OrderedEnd>& end,
                                      std::int32_t stop_after = -1)
{
    OrderedBands bands(width, height, stop_after);
    end = DecodeAtMarkersInOrder(file, width, height, threads, bands.At(), bands.Receiver(), bytes);
    if (end) {
        EXPECT_EQ(end->rows_done, bands.NextRow());
    }
    return bands.Pixels();
}

}  // namespace

TEST(RestartStrips, StripsInOrderGiveTheBandsOfAWholeDecode)
{
    const StripCase cases[] = {
        {"4:2:0, every MCU row", {2, 2}, 0, 1, 203, 149}, {"4:2:0, every two MCU rows", {2, 2}, 0, 2, 203, 170},
        {"4:2:2, every MCU row", {2, 1}, 0, 1, 131, 120}, {"4:2:2, every two MCU rows", {2, 1}, 0, 2, 131, 101},
        {"4:4:4, every MCU row", {1, 1}, 0, 1, 99, 130},  {"4:4:4, every two MCU rows", {1, 1}, 0, 2, 99, 155},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = EncodeCase(c);
        const std::vector<TColor32> whole = DecodeWhole(file);
        // Strips of two bands, and of more; on one thread and several.
        for (const int threads : {1, 3, 8}) {
            for (const std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t(c.width) * 4 * 48}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(bytes) + " bytes");
                std::optional<OrderedEnd> end;
                EXPECT_TRUE(DecodeAtMarkers(file, c.width, c.height, threads, bytes, end) == whole);
                ASSERT_TRUE(end);
                EXPECT_EQ(end->rows_done, c.height);
                EXPECT_FALSE(end->walk_stopped);
                EXPECT_EQ(end->warning, "");
            }
        }
        // A receiver that does not go on gets no band after.
        std::optional<OrderedEnd> end;
        DecodeAtMarkers(file, c.width, c.height, 4, 1, end, 48);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->rows_done, 48);
    }
}

// Files without markers on MCU rows, a size other than the caller's, or fewer than three strips
// are left to one decoder, nothing handed on.
TEST(RestartStrips, StripsInOrderDeclineWhatTheyCannotCut)
{
    fixtures::JpegOptions marked;
    marked.restart_in_rows = 1;
    const std::vector<std::uint8_t> no_markers = fixtures::EncodeJpeg(fixtures::Pattern(64, 512));
    const std::vector<std::uint8_t> short_file = fixtures::EncodeJpeg(fixtures::Pattern(64, 64), marked);
    const std::vector<std::uint8_t> tall = RestartAtEveryRow();
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& file;
        std::int32_t width, height;
    } cases[] = {
        {"no markers", no_markers, 64, 512}, {"two strips", short_file, 64, 64}, {"another size", tall, 64, 511}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OrderedEnd> end;
        const std::vector<TColor32> pixels = DecodeAtMarkers(c.file, c.width, c.height, 4, 1, end);
        EXPECT_FALSE(end);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](TColor32 p) { return p == TColor32{0}; }));
    }
}

// Damage within a strip: its pixels and the first warning are those of a decode of the whole file.
TEST(RestartStrips, DamageInAnOrderedStripGivesThePixelsAndTheWarningOfAWholeDecode)
{
    std::vector<std::uint8_t> file = RestartAtEveryRow();
    const std::optional<RestartLayout> intact = FindRestartLayout(file);
    ASSERT_TRUE(intact);
    const std::size_t from = intact->data_starts[24] + 4, to = intact->data_starts[25] - 6;
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to), 0xA5);
    JpegDecoder whole(file);
    whole.Start(false);
    std::vector<TColor32> pixels(sizes::pixels(512, 64));
    whole.ReadRows(0, 512, [&](std::int32_t y) { return pixels.data() + sizes::pixels(y, 64); });
    whole.Finish();
    ASSERT_NE(whole.Warning(), "");
    std::optional<OrderedEnd> end;
    EXPECT_TRUE(DecodeAtMarkers(file, 64, 512, 4, 1, end) == pixels);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->warning, whole.Warning());
}
