// PNG rows read without libpng: every filter, both depths and the four kinds of pixel read
// here, against the samples written through libpng; the image data inflated ahead across many
// chunks and slots, with a thread and without one, and their filters undone ahead; damaged image data failing as libpng
// fails.
#include "formats/PngImageData.h"
#include "formats/PngRows.h"
#include "formats/PngUnfiltered.h"
#include "formats/ReaderParts.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/WrittenFiles.h"

#include <zlib.h>

#include <random>
#include <system_error>

using namespace formats_testing;

namespace {

// The last branch stands for RGB with alpha. A palette type would be counted as 4 channels too, so
// callers keep to the four types that the tests here go through.
int ChannelsOf(int colour_type)
{
    return colour_type == PNG_COLOR_TYPE_GRAY         ? 1
           : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
           : colour_type == PNG_COLOR_TYPE_RGB        ? 3
                                                      : 4;
}

// Smooth rows with some grain, as a photo's: every filter finds something to predict.
std::vector<std::uint8_t> PhotoLikeSamples(int width, int height, int depth, int channels, unsigned seed)
{
    // The seed fixes the sequence that std::mt19937 gives, so a call with the same arguments makes
    // the same bytes again and a failure can be repeated.
    std::mt19937 grain(seed);
    std::vector<std::uint8_t> samples;
    // The innermost loop runs over bytes, not samples: 16-bit RGB gives c from 0 to 5, so the high
    // and low byte of a sample get values of their own. The sum wraps at 256: x = 100, c = 2, y =
    // 0 gives 500 plus grain, stored as 244 plus grain.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels * depth / 8; ++c)
                samples.push_back(static_cast<std::uint8_t>(x * (3 + c) + y * 5 + grain() % 9));
    return samples;
}

// The pixel that a reader must give for pixel i of the raw samples, worked out without any PNG
// code, so that it can stand as the expected value.
TColor32 PixelOf(const std::vector<std::uint8_t>& samples, std::size_t i, int depth, int channels)
{
    const std::size_t bytes = static_cast<std::size_t>(depth / 8);
    // The byte offset is that of a sample within interleaved pixels. For 16-bit RGB, channel 1 of
    // pixel 2 starts at (2 * 3 + 1) * 2 = 14.
    const auto at = [&](int c) {
        const std::uint8_t* s =
            &samples[(i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * bytes];
        // PNG stores 16-bit samples with the high byte first, so bytes 0x12 and 0x34 make 0x1234
        // before the reduction to 8 bits.
        return bytes == 1 ? std::uint32_t{s[0]} : To8Bits(std::uint32_t(s[0]) << 8 | s[1]);
    };
    // Grey goes into all three colours, and the second channel, if there is one, is the alpha.
    // Without an alpha channel the pixel is opaque.
    if (channels <= 2) return Argb(at(0), at(0), at(0), channels == 2 ? at(1) : 255);
    return Argb(at(0), at(1), at(2), channels == 4 ? at(3) : 255);
}

TEST(PngRows, EveryFilterDepthAndKindReadsBackItsSamples)
{
    // A single filter makes libpng use it for the rows, so each kind of prediction is met for
    // certain. With PNG_ALL_FILTERS libpng chooses row by row, which mixes the kinds within one
    // image.
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    for (const int colour_type :
         {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (const int depth : {8, 16})
            for (const int filter : filters) {
                SCOPED_TRACE(testing::Message()
                             << "colour type " << colour_type << ", depth " << depth << ", filters " << filter);
                // With 13 pixels a row has 13 to 104 bytes in these formats and in none of them a
                // multiple of 16, so code that works in blocks of 16 bytes has a remainder to deal
                // with as well.
                const int width = 13, height = 9, channels = ChannelsOf(colour_type);
                const std::vector<std::uint8_t> samples = PhotoLikeSamples(width, height, depth, channels, 3);
                const Decoded decoded =
                    DecodeBytes(WritePng(width, height, depth, colour_type, samples, {}, {filter, 100}));
                // Asserted before the loop because the loop runs over the decoded pixels: an empty
                // result would otherwise pass without a comparison.
                ASSERT_EQ(decoded.pixels.size(), std::size_t(width * height));
                for (std::size_t i = 0; i < decoded.pixels.size(); ++i)
                    ASSERT_EQ(decoded.pixels[i], PixelOf(samples, i, depth, channels)) << "pixel " << i;
            }
}

// A PNG file of 8-bit RGB rows whose image data is `stream`, cut into IDAT chunks of at most
// `idat_bytes`, then `after` (more chunks) and IEND.
std::vector<std::uint8_t> PngHolding(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& stream,
                                     std::size_t idat_bytes = 1 << 20)
{
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG's integers have the high byte first: 1600, which is 0x640, goes out as 00 00 06 40.
    const auto put = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The length counts the data alone, while the CRC covers the type and the data. That is why
    // `start` is taken after the length has been written.
    const auto chunk = [&](const char* type, std::span<const std::uint8_t> data) {
        put(static_cast<std::uint32_t>(data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put(static_cast<std::uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
    };
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
    // The rest of the header after the two sides: 8 bits a sample, colour type 2 (RGB), the
    // standard compression and filter methods, and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    std::size_t at = 0;
    // The body runs once even for an empty stream, so the file has an IDAT chunk in any case. A
    // stream of 120 bytes at 50 a chunk is cut into 50, 50 and 20.
    do {
        const std::size_t n = std::min(idat_bytes, stream.size() - at);
        chunk("IDAT", std::span(stream).subspan(at, n));
        at += n;
    } while (at < stream.size());
    chunk("IEND", {});
    return file;
}

// Makes a zlib stream with one call of deflate. Z_FINISH closes it with a last block and the
// Adler-32 trailer; Z_SYNC_FLUSH puts out all the data but leaves both off, which gives a stream
// that breaks off at a block's edge.
std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& bytes, int flush = Z_FINISH)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    // The output must fit at once, as deflate is not called again. deflateBound reckons with
    // Z_FINISH, and the 16 bytes more leave room for the empty block that a sync flush adds.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Rows of filtered RGB samples as a PNG's image data holds them: filter types 0 to 4 in turn.
std::vector<std::uint8_t> FilteredRows(std::int32_t width, std::int32_t height)
{
    // The samples are taken as bytes that are filtered already; no filter is applied here. Undoing
    // the filters gives other values than these, so a test has to compute the expected pixels
    // itself.
    const std::vector<std::uint8_t> samples = PhotoLikeSamples(width, height, 8, 3, 9);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> rows;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        rows.push_back(static_cast<std::uint8_t>(y % 5));
        rows.insert(rows.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * row_bytes),
                    samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_bytes));
    }
    return rows;
}

TEST(PngRows, ImageDataComesRowByRowOnItsThreadsOrWithout)
{
    // Rows of 4801 bytes: a slot holds about 54 of them, so 1200 rows go round the slots.
    const std::int32_t width = 1600, height = 1200;
    // The row's filter byte is counted in: 3 * 1600 + 1 = 4801.
    const std::size_t row_bytes = 3 * width + 1;
    const std::vector<std::uint8_t> rows = FilteredRows(width, height);
    const std::vector<std::uint8_t> file = PngHolding(width, height, Compressed(rows), 7000);
    ASSERT_GT(file.size(), std::size_t{1} << 20) << "enough for the inflating threads' windows";
    // Throws what std::thread throws when the system has no thread to give. The rows must then
    // come all the same, without the thread that was asked for.
    const threads::AnyStart refuse = [](const std::function<void()>&) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const struct {
        const char* name;
        unsigned threads;
        bool refused;
    } ways[] = {{"own thread", 2, false}, {"thread refused", 2, true}, {"seven threads", 7, false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The signature has 8 bytes, the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), and the
        // first IDAT chunk's length and type 8. The input thus stands at the first byte of image
        // data, and 7000 is what that chunk holds.
        const std::size_t first_data = 8 + 25 + 8;
        ByteInput input{std::span(file).subspan(first_data)};
        PngImageData data(input, 7000, row_bytes, height, way.threads,
                          way.refused ? refuse : threads::AnyStart(threads::StartThread{}));
        // These rows are still filtered: their leading type byte is compared with the rest.
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            const std::span<const std::uint8_t> row = data.NextRow();
            ASSERT_TRUE(std::equal(row.begin(), row.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * row_bytes),
                                   rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_bytes)))
                << "row " << y;
        }
        // And with their filters undone, ahead on a thread of their own where there are enough:
        // as one by one here, the row above across the slots too.
        ByteInput again{std::span(file).subspan(first_data)};
        PngUnfilteredRows unfiltered(again, 7000, row_bytes - 1, 3, height, way.threads + 1,
                                     way.refused ? refuse : threads::AnyStart(threads::StartThread{}));
        // The row above the first counts as zeros for PNG's filters, which is how `above` starts
        // out.
        std::vector<std::uint8_t> above(row_bytes - 1), expected(row_bytes - 1);
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            ASSERT_TRUE(UnfilterRow(std::span(rows).subspan(y * row_bytes, row_bytes), above, expected, 3));
            const std::span<const std::uint8_t> row = unfiltered.NextRow();
            ASSERT_TRUE(std::equal(row.begin(), row.end(), expected.begin(), expected.end())) << "row " << y;
            // The row just undone becomes the one above the next. The other buffer is overwritten
            // in the next round, so no row is copied.
            std::swap(above, expected);
        }
    }
    // A reader let go halfway stops its thread.
    const std::unique_ptr<ImageReader> reader = OpenImage(ByteInput(file), ReadLimits::ForPixels(test_max_pixels));
    // One buffer serves for the five rows because their content does not matter here. What counts
    // is that the reader is destroyed with 1195 rows unread and the test still ends.
    std::vector<TColor32> row(width);
    reader->ReadRows(0, 5, [&](std::int32_t) { return row.data(); });
}

TEST(PngRows, DamagedImageDataFailsAsLibpngSays)
{
    const std::int32_t width = 20, height = 10;
    const std::vector<std::uint8_t> rows = FilteredRows(width, height);
    const std::vector<std::uint8_t> stream = Compressed(rows);
    // Works on a copy, so each case spoils one byte of an otherwise sound stream.
    const auto changed = [&](std::size_t at, std::uint8_t to) {
        std::vector<std::uint8_t> bytes = stream;
        bytes[at] = to;
        return bytes;
    };
    std::vector<std::uint8_t> longer_rows = rows, unknown_filter = rows;
    // A row has 3 * 20 + 1 = 61 bytes, so the 100 zero bytes are one whole row and 39 bytes of
    // another.
    longer_rows.resize(rows.size() + 100);
    // The first row's filter type; PNG's adaptive filtering knows 0 to 4.
    unknown_filter[0] = 7;
    std::vector<std::uint8_t> garbage_after = stream;
    garbage_after.insert(garbage_after.end(), {'m', 'o', 'r', 'e'});
    std::vector<std::uint8_t> crc_broken = PngHolding(width, height, stream, 50);
    // The IEND chunk takes the last 12 bytes, so the byte before them ends the CRC of the IDAT
    // chunk.
    crc_broken[crc_broken.size() - 12 - 1] ^= 1;  // the last IDAT chunk's
    // The changed bytes aim at separate checks in zlib. Its first two bytes must be a multiple of
    // 31 as one number, and 0x789d leaves 1. The low three bits of 0xff at byte 2 mark a last
    // block of type 3, which deflate does not have. Taking 4 bytes off the end removes the
    // Adler-32 alone, while 5 bytes fewer of rows leave the last one with 56 of its 61.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* failure;  // "" where it reads
    } cases[] = {
        {"whole", PngHolding(width, height, stream), ""},
        {"a byte a chunk", PngHolding(width, height, stream, 1), ""},
        {"more rows than the image", PngHolding(width, height, Compressed(longer_rows)), ""},
        {"bytes after the stream", PngHolding(width, height, garbage_after), ""},
        {"its adler32 wrong", PngHolding(width, height, changed(stream.size() - 1, stream.back() ^ 1)),
         "damaged PNG file: IDAT: incorrect data check"},
        {"no trailer", PngHolding(width, height, {stream.begin(), stream.end() - 4}),
         "damaged PNG file: Not enough image data"},
        {"no last block", PngHolding(width, height, Compressed(rows, Z_SYNC_FLUSH)),
         "damaged PNG file: Not enough image data"},
        {"rows missing", PngHolding(width, height, Compressed({rows.begin(), rows.end() - 5})),
         "damaged PNG file: Not enough image data"},
        {"unknown filter", PngHolding(width, height, Compressed(unknown_filter)),
         "damaged PNG file: bad adaptive filter value"},
        {"zlib header wrong", PngHolding(width, height, changed(1, 0x9d)),
         "damaged PNG file: IDAT: incorrect header check"},
        {"deflate data wrong", PngHolding(width, height, changed(2, 0xff)),
         "damaged PNG file: IDAT: invalid block type"},
        {"the last chunk's CRC wrong", crc_broken, "damaged PNG file: IDAT: CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        try {
            const Decoded decoded = DecodeBytes(c.file);
            // RGB without transparency must come out opaque. The colours are left to the tests
            // above.
            for (std::size_t i = 0; i < decoded.pixels.size(); ++i) ASSERT_EQ(decoded.pixels[i] >> 24, 255u);
        } catch (const EImageRead& error) {
            failure = error.what();
        }
        // The text stays empty when nothing is thrown, so this one comparison covers the files
        // that read and those that fail.
        EXPECT_EQ(failure, c.failure);
    }
}

}  // namespace
