/*
 * Takes TJPEGImage from loading through decoding to saving, on JPEG data encoded here for the
 * purpose. Many tests compare two routes to the same pixels: a plain decode from memory is the
 * yardstick for bands, strips, parts and streams. Files in the scratch folder are rewritten,
 * renamed or removed between loading and decoding, to see which of the two a result comes from.
 * Decodes in parts may call their receiver from several threads at once, so the receivers copy
 * into rows of their own part and keep shared notes in atomics or under a mutex.
 */
#include "files/FileData.h"
#include "jpeg/JpegImage.h"
#include "jpeg/McuRowIndex.h"
#include "jpeg/RowParts.h"
#include "tests/common/FrameSize.h"
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <jerror.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class JpegImage : public ScratchFolder {};

// The target starts empty, since DrawTo gives it the image's size.
TBitmap32 Draw(TJPEGImage& jpeg)
{
    TBitmap32 target;
    jpeg.DrawTo(target);
    return target;
}

// Decodes with a new object and its default settings, so nothing set or kept by another image can
// play a part. Its result is what the other ways of decoding are held against.
TBitmap32 Decode(std::vector<std::uint8_t> bytes)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(std::move(bytes));
    return Draw(jpeg);
}

// The sizes come first: they stop std::equal from reading past the end of a smaller b.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

// The mean difference of a colour channel, alpha left out. Both pictures must have the same size
// and at least one pixel, as b is read by a's count and that count is the divisor. If red alone is
// off by 3 in all pixels, the result is 1.0.
double MeanChannelError(const TBitmap32& a, const TBitmap32& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.PixelCount(); ++i) {
        const TColor32 p = a.Bits()[i], q = b.Bits()[i];
        sum += std::abs(RedOf32(p) - RedOf32(q)) + std::abs(GreenOf32(p) - GreenOf32(q)) +
               std::abs(BlueOf32(p) - BlueOf32(q));
    }
    return sum / (3.0 * static_cast<double>(a.PixelCount()));
}

// Switches the setting for one scope. The destructor switches it off even when a failed ASSERT
// leaves the test early, so later tests are not decoded with few colours.
class LowColourScreen {
public:
    LowColourScreen() { SetLowColourScreen(true); }
    ~LowColourScreen() { SetLowColourScreen(false); }
};

}  // namespace

TEST_F(JpegImage, LoadingBadContentFailsWithLibjpegsCodeAndKeepsTheObject)
{
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // The codes are libjpeg's own error numbers. The message for a wrong start names the first two
    // bytes, such as 0x68 0x65 for "he".
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
        const char* text;  // libjpeg's, for the tool
    } cases[] = {
        {"start of image only", {0xFF, 0xD8}, 51, "JPEG datastream contains no image"},
        {"a PNG named .jpg", png, 53, "Not a JPEG file: starts with 0x89 0x50"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, 53, "Not a JPEG file: starts with 0x68 0x65"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        // A sound image is loaded first, so that the checks at the end can tell whether the failed
        // load left it in place.
        jpeg.LoadFromMemory(EncodeJpeg(Pattern(9, 5)));
        try {
            jpeg.LoadFromFile(Write("bad.jpg", c.bytes));
            ADD_FAILURE() << "no error";
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Code(), c.code);
            // The two texts are kept apart: what() carries just the number, and Text() carries
            // libjpeg's message.
            EXPECT_EQ(std::string(error.what()), "Erreur JPEG #" + std::to_string(c.code));
            EXPECT_EQ(error.Text(), c.text);
        }
        EXPECT_EQ(jpeg.Width(), 9);
        EXPECT_EQ(jpeg.Height(), 5);
        // Drawing again shows that the old image's data is still there, not merely its size.
        EXPECT_EQ(Draw(jpeg).Width(), 9);
    }
}

TEST_F(JpegImage, AnEmptyFileIsAnImageWithoutPixels)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(Write("empty.jpg", {}));
    EXPECT_EQ(jpeg.Width(), 0);
    EXPECT_EQ(jpeg.Height(), 0);
    TBitmap32 target;
    // The target starts with pixels, to show that drawing an image without any empties it. The
    // callback fails the test if it is called.
    target.SetSize(4, 4);
    jpeg.DrawTo(target, [](std::int32_t, std::int32_t) { ADD_FAILURE() << "nothing is decoded"; });
    EXPECT_EQ(target.Width(), 0);
    EXPECT_EQ(target.Height(), 0);
    EXPECT_THROW(jpeg.SaveToMemory(), ENothingToSave);
}

// Saving an image that was loaded, not filled from a picture, gives back the loaded file.
TEST_F(JpegImage, ALoadedImageSavesAsTheFileItCameFrom)
{
    // The comparison is of bytes: encoding the pixels anew would lose quality a second time.
    const std::vector<std::uint8_t> bytes = EncodeJpeg(Pattern(12, 9));
    TJPEGImage from_memory, from_file;
    from_memory.LoadFromMemory(bytes);
    EXPECT_EQ(from_memory.SaveToMemory(), bytes);
    from_file.LoadFromFile(Write("photo.jpg", bytes));
    EXPECT_EQ(from_file.SaveToMemory(), bytes);
}

#ifndef _WIN32
// Decoding reads the file again: what was planned for the loaded frame (the rows, the memory
// that the limits allowed) must not be spent on another. Each file is rewritten in place, and
// padded after its end to the same size where the size is not what changed.
TEST_F(JpegImage, AFileThatChangedSinceLoadingFailsToDecodeBeforeItsPixelsAreTouched)
{
    // Zeros after the end of the image make files of less than 4096 bytes equally long, so a
    // comparison of sizes cannot tell them apart and the change must be found in the header.
    const auto padded = [](std::vector<std::uint8_t> jpeg) {
        jpeg.resize(std::max<std::size_t>(jpeg.size(), 4096), 0);
        return jpeg;
    };
    const std::vector<std::uint8_t> photo = padded(EncodeJpeg(Pattern(12, 9)));
    JpegOptions progressive, grey;
    progressive.progressive = true;
    grey.components = 1;
    grey.in_space = grey.jpeg_space = JCS_GRAYSCALE;
    std::vector<std::uint8_t> full_chroma = photo;  // 4:4:4 instead of 4:2:0
    // Finds the baseline frame header, whose sampling byte is then changed in place. Nothing else
    // in the file differs from the photo.
    const std::array<std::uint8_t, 2> frame_marker = {0xFF, 0xC0};
    const auto frame = std::search(full_chroma.begin(), full_chroma.end(), frame_marker.begin(), frame_marker.end());
    // Counted from the marker: 2 bytes of marker, 2 of length, 1 of precision, 4 of height and
    // width and 1 of component count put the first component's id at 10 and its sampling at 11.
    // The value 0x11 means once across and once down.
    frame[11] = 0x11;  // the first component's sampling, after length, precision, size and count
    std::vector<std::uint8_t> longer = photo;
    longer.push_back(0);
    // The header claims a huge frame while the data is that of a 16 x 16 picture. The test can
    // thus ask for a large decode without making a large file.
    const auto large = [&](const JpegOptions& options) {
        return padded(WithFrameSize(EncodeJpeg(Pattern(16, 16), options), too_large_width, too_large_height));
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> loaded, decoded;
    } cases[] = {
        {"wider", photo, padded(EncodeJpeg(Pattern(40, 9)))},
        {"progressive", photo, padded(EncodeJpeg(Pattern(12, 9), progressive))},
        {"grey", photo, padded(EncodeJpeg(Pattern(12, 9), grey))},
        {"other sampling", photo, full_chroma},
        {"longer", photo, longer},
        // Whole-image buffering would take more than a gigabyte here.
        {"large and progressive", large({}), large(progressive)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name stays the same from here on: the content is loaded first and then overwritten
        // under the object that planned its decode for it.
        const fs::path file = Write("photo.jpg", c.loaded);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(file);
        Write("photo.jpg", c.decoded);
        try {
            // The exception has a type of its own, so the handlers below can tell rows that were
            // delivered from the refusal that is wanted.
            jpeg.DecodeBands([](std::int32_t, std::int32_t, const TColor32*) {
                throw std::logic_error("decoded");
                return true;
            });
            ADD_FAILURE() << "no error";
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Code(), EJPEG::changed);
            EXPECT_STREQ(error.what(), "The JPEG file changed while it was read");
        } catch (const std::logic_error&) {
            ADD_FAILURE() << "rows were decoded";
        }
    }
    // The same bytes written again are no change.
    const fs::path file = Write("photo.jpg", photo);
    // Writing the file anew must not count as a change when header and size are what they were.
    TJPEGImage jpeg;
    jpeg.LoadFromFile(file);
    Write("photo.jpg", photo);
    EXPECT_TRUE(SamePixels(Draw(jpeg), Decode(photo)));
}

#endif

// The markers are read while the header is, from the file that the pixels come from: the name
// may name another file by then.
TEST_F(JpegImage, MetadataAndPixelsComeFromTheFileThatWasOpened)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 28 characters, the zero and 12 more make 41.
    const std::string_view xmp_text("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
    const std::vector<std::uint8_t> xmp(xmp_text.begin(), xmp_text.end());
    // The three markers are an Exif block, one in 0xED and an XMP packet. Keeping all metadata
    // gives back the first and the last, in the file's order, and not the one in 0xED.
    const std::vector<std::uint8_t> first =
        WithMarkers(EncodeJpeg(Pattern(12, 9, 1)), {{0xE1, ExifBlock(6)}, {0xED, {'8', 'B', 'I', 'M'}}, {0xE1, xmp}});
    const fs::path file = Write("photo.jpg", first);
    // The first object does not ask for metadata and must therefore hold none after loading the
    // same file.
    TJPEGImage plain, jpeg;
    jpeg.KeepMetadata(MetadataToKeep::all);
    plain.LoadFromFile(file);
    jpeg.LoadFromFile(file);
    EXPECT_TRUE(plain.Metadata().empty());
#ifndef _WIN32  // where a file open for reading cannot be replaced
    // The name now leads to another picture with another Exif block, while the object still holds
    // the first file open. Metadata or pixels fetched by name would differ from those checked
    // below.
    fs::rename(Write("other.jpg", WithMarkers(EncodeJpeg(Pattern(12, 9, 2)), {{0xE1, ExifBlock(3)}})), file);
#endif
    ASSERT_EQ(jpeg.Metadata().size(), 2u);
    EXPECT_EQ(jpeg.Metadata()[0].data, ExifBlock(6));
    EXPECT_EQ(jpeg.Metadata()[1].data, xmp);
    EXPECT_TRUE(SamePixels(Draw(jpeg), Decode(first)));
}

TEST_F(JpegImage, DecodesTheSameImageWhetherSequentialOrProgressive)
{
    // Neither side is a multiple of 16, so the blocks at the right and lower edges are partly
    // outside the picture. Both encodings hold the same coefficients in a different order, which
    // is why the pixels must be equal and not just close.
    const TBitmap32 picture = Pattern(61, 35);
    JpegOptions progressive;
    progressive.progressive = true;
    const TBitmap32 sequential = Decode(EncodeJpeg(picture));
    EXPECT_TRUE(SamePixels(sequential, Decode(EncodeJpeg(picture, progressive))));
    EXPECT_LT(MeanChannelError(sequential, picture), 16.0);  // loose: a swapped channel is far off
    for (std::size_t i = 0; i < sequential.PixelCount(); ++i) ASSERT_EQ(sequential.Bits()[i] >> 24, 255u);
}

// Bands of 16 rows do not divide 45: the last band is short.
TEST_F(JpegImage, DecodingInBandsGivesTheRowsThatDrawingGives)
{
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(EncodeJpeg(Pattern(67, 45)));
    const TBitmap32 drawn = Draw(jpeg);
    std::int32_t next_row = 0;
    // The checks sit in a lambda without a result because the ASSERT macros return from the
    // function around them with no value. The receiver has to return a bool, so it calls this one.
    const auto check = [&](std::int32_t first, std::int32_t count, const TColor32* rows) {
        ASSERT_EQ(first, next_row);
        ASSERT_GT(count, 0);
        EXPECT_TRUE(std::equal(rows, rows + count * 67, drawn.ScanLine(first)));
        next_row += count;
    };
    jpeg.DecodeBands([&](std::int32_t first, std::int32_t count, const TColor32* rows) {
        check(first, count, rows);
        return true;
    });
    // The count of the rows that came shows that the short last band was not left out: 16 + 16 +
    // 13 = 45.
    EXPECT_EQ(next_row, 45);
}

// A receiver that does not go on ends the decode there: no band follows, the rows left unread
// raise nothing, and the next decode starts from the top again. The parts stop together.
// Given threads, a photo without restart markers held in memory (a file, within the bytes it may
// hold) is decoded in strips whose bands come in order, in the rooms given, as one decoder's do;
// damaged data gives the pixels and warning of one decoder too.
TEST_F(JpegImage, BandsInOrderFromStripsAreThoseOfOneDecoder)
{
    const std::vector<std::uint8_t> photo = EncodeJpeg(Pattern(2000, 600));
    std::vector<std::uint8_t> damaged = photo;
    // Alternates 0xFF and 0x00 over 8 bytes at three quarters of the file. In entropy-coded data a
    // zero after 0xFF marks it as a data byte, so the damage makes wrong codes without adding a
    // marker.
    for (std::size_t i = 0; i < 8; ++i) damaged[photo.size() * 3 / 4 + i] = i % 2 ? 0x00 : 0xFF;
    // Decodes the data with the given settings, checks how the bands come, and hands back pixels
    // and warning. The settings are a number of threads and the bytes that a file may take up in
    // memory.
    const auto decode = [&](const std::vector<std::uint8_t>& data, TJPEGImage::PartsSettings settings, bool from_file,
                            std::string& warning) {
        TJPEGImage jpeg;
        jpeg.DecodeInPartsWith(settings);
        if (from_file)
            jpeg.LoadFromFile(Write("photo.jpg", data));
        else
            jpeg.LoadFromMemory(data);
        std::vector<TColor32> pixels(std::size_t(jpeg.Width()) * std::size_t(jpeg.Height()));
        // Three rooms are used in turn, picked by the band's number: with 16 rows to a band, the
        // one from row 48 is band 3 and goes into room 0 again. A band has to be copied before its
        // room comes round.
        std::vector<std::vector<TColor32>> rooms(3, std::vector<TColor32>(std::size_t(band_rows) * 2000));
        std::int32_t next_row = 0;
        jpeg.DecodeBandsInto([&](std::int32_t first) { return rooms[std::size_t(first / band_rows) % 3].data(); },
                             [&](std::int32_t first, std::int32_t count, const TColor32* rows) {
                                 EXPECT_EQ(first, next_row);
                                 // The rows must lie in the room that was offered for this very
                                 // band, not in a buffer of the decoder's.
                                 EXPECT_EQ(rows, rooms[std::size_t(first / band_rows) % 3].data());
                                 next_row = first + count;
                                 std::copy_n(rows, std::size_t(count) * 2000, pixels.begin() + first * 2000);
                                 return true;
                             });
        EXPECT_EQ(next_row, jpeg.Height());
        warning = jpeg.Warning();
        return pixels;
    };
    const std::vector<std::uint8_t>* const files[] = {&photo, &damaged};
    for (const std::vector<std::uint8_t>* data : files) {
        std::string one_warning, warning;
        // One thread gives the pixels and the warning that the decodes in strips are measured by.
        const std::vector<TColor32> one = decode(*data, {1, 0}, false, one_warning);
        // The walk through the index succeeds for the sound photo and fails for the damaged one.
        // The comparisons after it therefore also cover the case where the index cannot be relied
        // on to the end.
        EXPECT_EQ(McuRowIndex::Prepare(*data)->Walk(), data == &photo);
        EXPECT_TRUE(decode(*data, {4, 0}, false, warning) == one);
        EXPECT_EQ(warning, one_warning);
        // From a file, the data may be held up to 1 << 24 bytes, which is 16 MiB.
        EXPECT_TRUE(decode(*data, {4, 1 << 24}, true, warning) == one);
        EXPECT_EQ(warning, one_warning);
    }
}

// An index prepared before the first decode serves the decodes after it: the decode in parts walks
// it, and the ordered ones after it make their strips from it without reading the file again, which
// may have changed meanwhile. Where an ordered decode would take no strips, none is prepared.
TEST_F(JpegImage, KeptIndexServesTheDecodesAfterTheFirst)
{
    const std::vector<std::uint8_t> photo = EncodeJpeg(Pattern(2000, 600));
    const TBitmap32 whole = Decode(photo);
    for (const bool from_file : {true, false}) {
        SCOPED_TRACE(from_file);
        TJPEGImage jpeg;
        // The settings come before the load, and the index is prepared after it and before the
        // first decode.
        jpeg.DecodeInPartsWith({4, 1 << 24});
        if (from_file)
            jpeg.LoadFromFile(Write("photo.jpg", photo));
        else
            jpeg.LoadFromMemory(photo);
        ASSERT_TRUE(jpeg.PrepareIndex());
        TBitmap32 decoded;
        decoded.SetSize(2000, 600);
        // The copying needs no lock: a row belongs to one part, so no two calls write to the same
        // place in the bitmap.
        jpeg.DecodeBandsInParts([&](int, std::int32_t first, std::int32_t count, const TColor32* rows) {
            std::copy_n(rows, count * 2000, decoded.ScanLine(first));
            return true;
        });
        EXPECT_TRUE(SamePixels(decoded, whole));
        // A far smaller picture now stands in the file. A decode that read it again could not give
        // the pixels of the first.
        if (from_file) Write("photo.jpg", EncodeJpeg(Pattern(40, 30)));
        // Two rounds, so that the index is seen to last beyond its first use in an ordered decode.
        for (int again = 0; again < 2; ++again) {
            decoded.SetSize(0, 0);
            decoded.SetSize(2000, 600);
            jpeg.DecodeBands([&](std::int32_t first, std::int32_t count, const TColor32* rows) {
                std::copy_n(rows, count * 2000, decoded.ScanLine(first));
                return true;
            });
            EXPECT_TRUE(SamePixels(decoded, whole));
            EXPECT_EQ(jpeg.Warning(), "");
        }
    }
    JpegOptions marked, progressive;
    marked.restart_in_rows = 1;
    progressive.progressive = true;
    // Each entry departs from the photo that was accepted above in one respect, be it the
    // settings, the markers, the coding or the height.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        TJPEGImage::PartsSettings settings;
    } refused[] = {
        {"one thread", photo, {1, 1 << 24}},
        {"larger than may be held", photo, {4, photo.size()}},
        {"restart markers", EncodeJpeg(Pattern(2000, 600), marked), {4, 1 << 24}},
        {"progressive", EncodeJpeg(Pattern(2000, 600), progressive), {4, 1 << 24}},
        {"too few rows for the strips", EncodeJpeg(Pattern(2000, 48)), {4, 1 << 24}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        jpeg.DecodeInPartsWith(c.settings);
        jpeg.LoadFromFile(Write("refused.jpg", c.data));
        EXPECT_FALSE(jpeg.PrepareIndex());
        // A refused index is no failure of the image: it must still decode to the right pixels in
        // another way.
        EXPECT_TRUE(SamePixels(Draw(jpeg), Decode(c.data)));
    }
    // Data far too short for its frame cannot reach the last row.
    TJPEGImage short_data;
    short_data.DecodeInPartsWith({4, 1 << 24});
    // The data holds 2000 * 600 = 1.2 million pixels, while the header claims 400 million.
    short_data.LoadFromFile(Write("short.jpg", WithFrameSize(photo, 20000, 20000)));
    EXPECT_FALSE(short_data.PrepareIndex());
}

TEST_F(JpegImage, DecodingStopsCleanlyWhenTheReceiverDoesNotGoOn)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(Write("photo.jpg", EncodeJpeg(Pattern(75, 203))));
    const TBitmap32 drawn = Draw(jpeg);
    for (const bool in_parts : {false, true}) {
        SCOPED_TRACE(in_parts ? "in parts" : "in bands");
        // Counts the bands over all parts. In order there can be 2 at most: one that goes on and
        // one that stops. In parts the limit is one more than the number of parts seen, so three
        // parts may deliver 4 bands.
        std::atomic<int> bands = 0;
        std::atomic<std::uint64_t> parts_seen = 0;
        // True for the first band and false from the second on, whichever part it comes from. The
        // rows are compared too, as a band delivered around the stop must still be right.
        const auto stop_at_second = [&](std::int32_t first, std::int32_t count, const TColor32* rows) {
            EXPECT_TRUE(std::equal(rows, rows + count * 75, drawn.ScanLine(first)));
            return ++bands < 2;
        };
        if (in_parts)
            jpeg.DecodeBandsInParts([&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
                // One bit for each part that delivered something, which popcount turns into a
                // number later. An atomic is needed because parts may report at the same moment.
                parts_seen |= std::uint64_t{1} << part;
                return stop_at_second(first, count, rows);
            });
        else
            jpeg.DecodeBands(stop_at_second);
        // Each other part may have a band in hand as the first stops.
        EXPECT_LE(bands, 1 + (in_parts ? std::popcount(parts_seen.load()) : 1));
        // Rows left undecoded on request are not damage, so no warning may remain, and the next
        // draw must start afresh.
        EXPECT_EQ(jpeg.Warning(), "");
        EXPECT_TRUE(SamePixels(Draw(jpeg), drawn));
    }
}

// Decoders at once, each but the first reading past the rows above its part first, or strips
// cut at restart markers, one a thread: the rows, their bands and the warning are those of
// DecodeBands. Data that cannot be cut comes whole, as part 0: a palette's dithering runs on
// from row to row (grey), and a progressive file is held whole. A file with restart markers
// that is damaged, or larger than it may hold, comes in parts of rows.
TEST_F(JpegImage, DecodingInPartsGivesTheRowsOfDecodingInBands)
{
    const std::vector<std::uint8_t> photo = EncodeJpeg(Pattern(75, 203));
    JpegOptions cmyk, progressive, grey;
    cmyk.components = 4;
    cmyk.in_space = cmyk.jpeg_space = JCS_CMYK;
    progressive.progressive = true;
    grey.components = 1;
    grey.in_space = grey.jpeg_space = JCS_GRAYSCALE;
    JpegOptions marked_444;
    // Sampling of 1 x 1 gives 4:4:4, whose MCU rows are 8 pixel rows high instead of the 16 of
    // 4:2:0. Two of them make up one band.
    marked_444.luma_sampling[0] = marked_444.luma_sampling[1] = 1;
    marked_444.restart_in_rows = 1;
    JpegOptions marked;
    marked.restart_in_rows = 1;
    JpegOptions sampled_422, sampled_444;
    sampled_422.luma_sampling[0] = 2;
    sampled_422.luma_sampling[1] = 1;
    sampled_444.luma_sampling[0] = sampled_444.luma_sampling[1] = 1;
    const std::vector<std::uint8_t> marked_photo = EncodeJpeg(Pattern(75, 203), marked);
    // Four threads and 1 MiB that may be held. Entries with empty settings use the defaults
    // instead, and those with {8, 0} or {3, 0} leave no bytes for holding a file.
    const TJPEGImage::PartsSettings four_strips{4, 1 << 20};
    // in_parts is false where the image must come whole. A strips value above 0 is the count
    // wanted from restart markers; otherwise the number of parts is worked out further down from
    // the index or the height.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        bool from_file, in_parts, cut_short = false;
        TJPEGImage::PartsSettings settings = {};
        int strips = 0;  // 0: the parts of rows that pay on the threads
    } cases[] = {
        {"from a file", photo, true, true},
        {"from memory", photo, false, true},
        {"cut short in the lower part",
         {photo.begin(), photo.end() - static_cast<std::ptrdiff_t>(photo.size() / 5)},
         true,
         true,
         true},
        {"CMYK, 8 rows to a block row", EncodeJpeg(Pattern(75, 203), cmyk), true, true},
        {"progressive", EncodeJpeg(Pattern(75, 203), progressive), true, false},
        {"grey, through a palette", EncodeJpeg(Pattern(75, 203), grey), true, false},
        {"too short to cut", EncodeJpeg(Pattern(75, 63)), true, false},
        {"4:2:2, tall, on eight threads", EncodeJpeg(Pattern(45, 1001), sampled_422), true, true, false, {8, 0}},
        {"4:4:4, tall, on three threads", EncodeJpeg(Pattern(33, 999), sampled_444), false, true, false, {3, 0}},
        {"no markers, held from a file", photo, true, true, false, four_strips},
        {"no markers, cut short, held from a file",
         {photo.begin(), photo.end() - static_cast<std::ptrdiff_t>(photo.size() / 5)},
         true,
         true,
         true,
         four_strips},
        {"restart markers, 4:2:0", marked_photo, true, true, false, four_strips, 4},
        {"restart markers, 4:4:4, 8 rows to a block row", EncodeJpeg(Pattern(75, 203), marked_444), true, true, false,
         four_strips, 4},
        {"restart markers, cut short",
         {marked_photo.begin(), marked_photo.end() - static_cast<std::ptrdiff_t>(marked_photo.size() / 5)},
         true,
         true,
         true,
         four_strips},
        {"restart markers, larger than may be held", marked_photo, true, true, false, {4, marked_photo.size() - 1}},
        {"restart markers, from memory", marked_photo, false, true, false, four_strips, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        jpeg.DecodeInPartsWith(c.settings);
        if (c.from_file)
            jpeg.LoadFromFile(Write("photo.jpg", c.data));
        else
            jpeg.LoadFromMemory(c.data);
        const std::int32_t width = jpeg.Width(), height = jpeg.Height();
        TBitmap32 whole, parts;
        whole.SetSize(width, height);
        parts.SetSize(width, height);
        std::vector<std::array<std::int32_t, 2>> bands;
        // The ordered decode is the yardstick: its pixels, its division into bands and its warning
        // are kept for the decodes in parts of the same object.
        jpeg.DecodeBands([&](std::int32_t first, std::int32_t count, const TColor32* rows) {
            std::copy_n(rows, count * width, whole.ScanLine(first));
            bands.push_back({first, count});
            return true;
        });
        const std::string warning = jpeg.Warning();
        EXPECT_EQ(warning, c.cut_short ? "Premature end of JPEG file" : "");
        // From the top, and from further down (both decoders passing over the rows above).
        for (const std::int32_t first_row : {0, 48, 100}) {
            SCOPED_TRACE(first_row);
            // Guards the list of bands, which the parts append to. The pixels are copied before it
            // is taken, since the parts write to different rows.
            std::mutex mutex;
            std::vector<std::array<std::int32_t, 3>> part_bands;  // part, first row, count
            jpeg.DecodeBandsInParts(
                [&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
                    std::copy_n(rows, count * width, parts.ScanLine(first));
                    std::lock_guard lock(mutex);
                    part_bands.push_back({part, first, count});
                    return true;
                },
                first_row);
            // A first row below the picture's end gives no bands at all. This happens for the
            // photo of 63 rows when row 100 is asked for.
            if (first_row >= height) {
                EXPECT_TRUE(part_bands.empty());
                continue;
            }
            // Decoding begins at the edge of the band that holds the first row: row 100 lies in
            // the band from 100 / 16 * 16 = 96.
            const std::int32_t start = first_row / band_rows * band_rows;
            // The comparison starts there and runs to the end of the picture. Rows above are left
            // out because this decode did not deliver them.
            EXPECT_TRUE(std::equal(whole.ScanLine(start), whole.ScanLine(0) + std::size_t(width) * height,
                                   parts.ScanLine(start)));
            EXPECT_EQ(jpeg.Warning(), warning);
            // Parts finish in no fixed order. Sorted by part and then by row, the bands must
            // follow each other without a gap, as a lower part number means rows further up.
            std::sort(part_bands.begin(), part_bands.end());
            std::vector<std::array<std::int32_t, 2>> wanted;
            // Of the bands of the ordered decode, those from the starting edge on. A cut between
            // parts may not divide a band, so the list must match exactly.
            for (const auto& band : bands)
                if (band[0] >= start) wanted.push_back(band);
            ASSERT_EQ(part_bands.size(), wanted.size());
            int last_part = 0;
            std::int32_t next_row = start;
            for (const auto& [part, first, count] : part_bands) {
                EXPECT_EQ(first, next_row) << "bands in order within a part, the upper part above";
                next_row = first + count;
                last_part = part;
            }
            EXPECT_EQ(next_row, height);
            // Without markers, data held in memory is cut where an index of its MCU rows says.
            const bool held = !c.from_file || c.settings.max_file_bytes >= c.data.size();
            // The index is made again here from the same data, which shows how the image must have
            // been cut. It is null where the data is not held or no index can be prepared for it.
            const std::unique_ptr<McuRowIndex> index = held ? McuRowIndex::Prepare(c.data) : nullptr;
            // The plan lists the edges of the strips, so it has one entry more than there are
            // strips: five edges make four. Without an index the strips at restart markers apply
            // if at least 64 rows remain. From row 96 of 203 there are 107, so they still do.
            const int parts =
                !c.in_parts ? 1
                : index     ? static_cast<int>(PlanIndexedStrips(index->Layout(), jpeg.DecodeParts(), start).size()) - 1
                : c.strips > 0 && height - start >= 4 * band_rows ? c.strips
                                                                  : PartsThatPay(height, start, jpeg.DecodeParts());
            EXPECT_EQ(last_part, parts - 1);
            // First row and count of each band are compared, without the part's number.
            for (std::size_t i = 0; i < wanted.size(); ++i)
                EXPECT_EQ((std::array{part_bands[i][1], part_bands[i][2]}), wanted[i]);
        }
        // Rows low in the photo wanted first: the same pixels, and where the file is cut in
        // strips, those rows in a small strip of their own.
        const WantedRows low{height * 3 / 4, height * 3 / 4 + 10};
        std::mutex mutex;
        // Notes which rows each part delivered, as first row and end. With a height of 203 the
        // rows wanted first are 152 to 161.
        std::map<int, std::array<std::int32_t, 2>> part_rows;  // first row, end
        parts.SetSize(width, height);
        jpeg.DecodeBandsInParts(
            [&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
                std::copy_n(rows, count * width, parts.ScanLine(first));
                std::lock_guard lock(mutex);
                // The first band of a part makes the entry and later ones move its end. The bands
                // of a part come from top to bottom, so the last one to arrive sets the right end.
                auto [at, added] = part_rows.try_emplace(part, std::array{first, first + count});
                at->second[1] = first + count;
                return true;
            },
            0, low);
        EXPECT_TRUE(SamePixels(parts, whole));
        EXPECT_EQ(jpeg.Warning(), warning);
        const bool held = !c.from_file || c.settings.max_file_bytes >= c.data.size();
        // Strips need the data in memory, more than one part to decode, and a place to cut: either
        // an index of the MCU rows or restart markers.
        const bool cut =
            held && c.in_parts && jpeg.DecodeParts() > 1 && (McuRowIndex::Prepare(c.data) || FindRestartLayout(c.data));
        // The wanted rows have a strip of their own just in sound files that are cut this way. For
        // the others the right pixels and warning are enough.
        if (!cut || c.cut_short) continue;
        // Looks for the part that delivered the first wanted row. The end is exclusive, so
        // neighbouring parts cannot both match.
        const auto holding = std::find_if(part_rows.begin(), part_rows.end(), [&](const auto& part) {
            return part.second[0] <= low.first && low.first < part.second[1];
        });
        ASSERT_NE(holding, part_rows.end());
        // The same part must hold the wanted rows to their end.
        EXPECT_GE(holding->second[1], low.end);
        // Rounded out to bands' edges and cuts: 8 or 16 rows to an MCU row here.
        EXPECT_GT(holding->second[0], low.first - 32);
        // With rows 152 to 161 wanted, the strip must begin below row 120 and end before 194, so
        // it may be larger by less than two bands on either side.
        EXPECT_LT(holding->second[1], low.end + 32);
    }

#ifndef _WIN32  // where a file open for reading can be neither replaced nor removed
    // The name gone, or given to another file, after loading: the open file is decoded alone.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        TJPEGImage jpeg;
        // The object keeps the file open from the load. A second decoder that opened it by name
        // would find the other photo, or nothing.
        jpeg.LoadFromFile(Write("photo.jpg", photo));
        if (replaced)
            fs::rename(Write("other.jpg", EncodeJpeg(Pattern(75, 203, 2))), Path("photo.jpg"));
        else
            fs::remove(Path("photo.jpg"));
        TBitmap32 decoded;
        decoded.SetSize(jpeg.Width(), jpeg.Height());
        // Set when a band comes from a part other than 0, which would mean that a second decoder
        // took part. It is atomic since that band could come on another thread.
        std::atomic<bool> lower_part = false;
        jpeg.DecodeBandsInParts([&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
            std::copy_n(rows, count * decoded.Width(), decoded.ScanLine(first));
            if (part != 0) lower_part = true;
            return true;
        });
        EXPECT_TRUE(SamePixels(decoded, Decode(photo)));
        EXPECT_FALSE(lower_part);
    }
#endif
}

TEST_F(JpegImage, ATruncatedFileDecodesWithoutErrorAsFarAsItGoes)
{
    const std::vector<std::uint8_t> whole = EncodeJpeg(Pattern(64, 64));
    const TBitmap32 full = Decode(whole);
    // Three quarters of the bytes: the header is whole and the data breaks off within the scan.
    const TBitmap32 cut = Decode({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4)});
    ASSERT_EQ(cut.Width(), 64);
    ASSERT_EQ(cut.Height(), 64);
    // The range ends where row 16 starts, so the first 16 rows are compared. They lie well before
    // the cut; rows beyond it are filled in by libjpeg and differ.
    EXPECT_TRUE(std::equal(full.Bits(), full.ScanLine(16), cut.Bits()));

    // libjpeg's warning is kept for those who report it; a sound file has none.
    TJPEGImage jpeg;
    jpeg.LoadFromMemory({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4)});
    Draw(jpeg);
    EXPECT_EQ(jpeg.Warning(), "Premature end of JPEG file");
    // The same object loads the whole file next, to show that the warning belongs to one image and
    // does not outlast it.
    jpeg.LoadFromMemory(whole);
    Draw(jpeg);
    EXPECT_EQ(jpeg.Warning(), "");
}

// The one-pass quantizer with 236 levels spread over 0..255.
TEST_F(JpegImage, GreyscaleComesOutOn236EvenLevels)
{
    // Spreads 0 to 235 over 0 to 255, where adding 117, half of 235, rounds to the nearest: level
    // 100 is 25617 / 235 = 109. Level 0 stays 0, and level 235 becomes 255.
    std::set<TColor32> levels;
    for (int j = 0; j < 236; ++j) levels.insert(MakeGrey32((j * 255 + 117) / 235, 255));
    JpegOptions grey;
    grey.components = 1;
    grey.in_space = grey.jpeg_space = JCS_GRAYSCALE;
    const TBitmap32 decoded = Decode(EncodeJpeg(Pattern(300, 40), grey));
    std::set<TColor32> seen(decoded.Bits(), decoded.Bits() + decoded.PixelCount());
    // The pixel must equal one of the levels as a whole, so its three colours are the same and it
    // is opaque.
    for (TColor32 c : seen) ASSERT_TRUE(levels.count(c)) << std::hex << c;
    // The lower bound rules out a much coarser palette, whose colours might happen to be among the
    // levels.
    EXPECT_GT(seen.size(), 200u);
}

TEST_F(JpegImage, ALowColourScreenGetsAtMost236Colours)
{
    const std::vector<std::uint8_t> bytes = EncodeJpeg(Pattern(120, 80));
    // Decoded before the switch, in full colour. The guard below stays in force to the end of the
    // test.
    const TBitmap32 full = Decode(bytes);
    LowColourScreen low;
    const TBitmap32 reduced = Decode(bytes);
    const std::set<TColor32> colours(reduced.Bits(), reduced.Bits() + reduced.PixelCount());
    // The count is bounded from both sides: no more than the palette has room for, yet enough to
    // show that the palette is really used. The error is checked because the number of colours
    // says nothing about the right ones.
    EXPECT_LE(colours.size(), 236u);
    EXPECT_GT(colours.size(), 100u);
    EXPECT_LT(MeanChannelError(full, reduced), 12.0);
}

// Flat patches keep their colour through every way four-component files store it.
TEST_F(JpegImage, FourComponentFilesComeOutInRgb)
{
    const TColor32 colours[] = {Rgb(255, 0, 0),   Rgb(0, 255, 0),     Rgb(0, 0, 255),     Rgb(255, 255, 0),
                                Rgb(0, 255, 255), Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(128, 128, 128),
                                Rgb(255, 128, 0), Rgb(20, 90, 110),   Rgb(200, 150, 180), Rgb(60, 30, 10)};
    TBitmap32 picture;
    // Each colour fills a square of 16 x 16 pixels, so blocks of 8 or 16 hold one colour and
    // compression hardly changes it.
    picture.SetSize(16 * 12, 16);
    for (int x = 0; x < picture.Width(); ++x)
        for (int y = 0; y < 16; ++y) picture.WritePixel(x, y, colours[x / 16]);
    const struct {
        const char* name;
        // How the file stores the four components. The samples given to the encoder are CMYK in
        // all three cases, and the Adobe marker is set apart because it decides whether the stored
        // values count as inverted.
        J_COLOR_SPACE stored;
        bool adobe_marker;
    } cases[] = {{"CMYK with Adobe marker (inverted)", JCS_CMYK, true},
                 {"YCCK", JCS_YCCK, true},
                 {"plain CMYK", JCS_CMYK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegOptions options;
        options.components = 4;
        options.in_space = JCS_CMYK;
        options.jpeg_space = c.stored;
        options.adobe_marker = c.adobe_marker;
        options.quality = 95;
        const TBitmap32 decoded = Decode(EncodeJpeg(picture, options));
        for (int i = 0; i < 12; ++i) {
            // Reads the middle of the patch, away from its neighbours: patch 3 is read at x = 56.
            // The margin of 4 allows for rounding in the colour conversions and the coefficients.
            const TColor32 want = colours[i], got = decoded.ReadPixel(16 * i + 8, 8);
            EXPECT_NEAR(RedOf32(got), RedOf32(want), 4) << i;
            EXPECT_NEAR(GreenOf32(got), GreenOf32(want), 4) << i;
            EXPECT_NEAR(BlueOf32(got), BlueOf32(want), 4) << i;
            EXPECT_EQ(got >> 24, 255u);
        }
    }
}

TEST_F(JpegImage, OtherComponentCountsAreRefusedAtDecoding)
{
    std::vector<std::uint8_t> samples(16 * 8 * 2, 100);
    JpegOptions two;
    two.components = 2;
    two.in_space = two.jpeg_space = JCS_UNKNOWN;
    TJPEGImage jpeg;
    // Loading goes through, since the header is valid; the number of components matters when the
    // colours are converted.
    jpeg.LoadFromMemory(EncodeSamples(samples, 16, 8, two));
    TBitmap32 target;
    try {
        jpeg.DrawTo(target);
        ADD_FAILURE() << "no error";
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Code(), JERR_CONVERSION_NOTIMPL);
    }
    // The target already has the image's size although the decode failed, so the size is set
    // before the conversion is refused.
    EXPECT_EQ(target.Width(), 16);
    EXPECT_EQ(target.Height(), 8);
}

namespace {

// Annex K, tables K.1 and K.2, in natural order.
constexpr std::array<int, 64> luminance = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> chrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                             24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The markers of a file up to its first scan, then whether the rest is entropy-coded data
// without markers, closed by EOI.
std::vector<int> MarkersOf(const std::vector<std::uint8_t>& bytes, bool& clean_scan_and_eoi)
{
    // Starts with the code of the file's first marker and goes from segment to segment. Reading
    // through at() makes a broken length end in an exception instead of a read outside the data.
    std::vector<int> markers = {bytes.at(1)};
    std::size_t at = 2;
    while (markers.back() != 0xDA) {
        markers.push_back(bytes.at(at + 1));
        // The length has its high byte first and counts its own two bytes but not the marker's,
        // hence the 2. A JFIF segment of length 16 at offset 2 leads to 2 + 2 + 16 = 20. After the
        // scan header `at` stands on the first entropy-coded byte.
        at += 2 + (bytes.at(at + 2) << 8 | bytes.at(at + 3));
    }
    clean_scan_and_eoi = bytes.size() >= at + 2 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9;
    // Stops short of the closing EOI, which takes the last two bytes. Before that, 0xFF must be
    // followed by 0x00; another value is a marker, such as one for a restart.
    for (std::size_t i = at; i + 2 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] != 0x00) clean_scan_and_eoi = false;
    return markers;
}

}  // namespace

TEST_F(JpegImage, SavedFilesAreBaselineJfifAt420WithQuality90TablesAndNothingElse)
{
    TBitmap32 picture = Pattern(77, 41);
    TJPEGImage jpeg;
    // Filled from a picture, so saving has to encode it, unlike an image that was loaded.
    jpeg.Assign(&picture);
    const std::vector<std::uint8_t> bytes = jpeg.SaveToMemory();

    // The alpha plays no part.
    for (std::size_t i = 0; i < picture.PixelCount(); i += 3) picture.Bits()[i] &= 0x00FFFFFFu;
    TJPEGImage transparent;
    transparent.Assign(&picture);
    EXPECT_EQ(transparent.SaveToMemory(), bytes);

    bool clean = false;
    // In order: start of image, the JFIF segment, two quantization tables, a baseline frame, four
    // Huffman tables and the scan. A comment or further application segment would show up as an
    // extra entry.
    EXPECT_EQ(MarkersOf(bytes, clean), (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    EXPECT_TRUE(clean);
    // Skips the start of image and the segment's marker, 2 bytes each, and takes the segment from
    // its length on: JFIF version 1.1, no unit for the density, ratio 1 to 1 and no thumbnail.
    const std::vector<std::uint8_t> jfif(bytes.begin() + 4, bytes.begin() + 20);
    EXPECT_EQ(jfif, (std::vector<std::uint8_t>{0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));

    // libjpeg is called directly here, so the header is judged independently of the class that
    // wrote it.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads from this memory without copying it, so `bytes` must stay as it is until the
    // object is destroyed.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, 77u);
    EXPECT_EQ(info.image_height, 41u);
    EXPECT_EQ(info.jpeg_color_space, JCS_YCbCr);
    EXPECT_FALSE(info.progressive_mode);
    EXPECT_FALSE(info.arith_code);
    EXPECT_EQ(info.restart_interval, 0u);
    ASSERT_EQ(info.num_components, 3);
    // The same factors hold across and down: luma twice and the two chroma components once, which
    // is 4:2:0.
    const int sampling[3] = {2, 1, 1};
    for (int i = 0; i < 3; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        EXPECT_EQ(component.component_id, i + 1);
        EXPECT_EQ(component.h_samp_factor, sampling[i]);
        EXPECT_EQ(component.v_samp_factor, sampling[i]);
        EXPECT_EQ(component.quant_tbl_no, i == 0 ? 0 : 1);
        EXPECT_EQ(component.dc_tbl_no, i == 0 ? 0 : 1);
        EXPECT_EQ(component.ac_tbl_no, i == 0 ? 0 : 1);
    }
    for (int t = 0; t < 2; ++t) {
        const auto& standard = t == 0 ? luminance : chrominance;
        // Quality 90 scales the standard tables to 200 - 2 * 90 = 20 percent with rounding. The
        // first luminance entry 16 becomes (320 + 50) / 100 = 3 and 99 becomes 20, within the 1 to
        // 255 that baseline allows.
        for (int k = 0; k < 64; ++k)
            EXPECT_EQ(info.quant_tbl_ptrs[t]->quantval[k], std::clamp((standard[k] * 20 + 50) / 100, 1, 255)) << k;
    }
    // The number of Huffman codes of each length from 1 to 16, first for the DC tables and then
    // for the AC ones, luma before chroma. They are those of the standard tables, so a table
    // optimized for the picture would differ.
    const std::array<std::array<int, 16>, 4> bits = {{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                                      {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                                      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                                      {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}}};
    const JHUFF_TBL* tables[4] = {info.dc_huff_tbl_ptrs[0], info.dc_huff_tbl_ptrs[1], info.ac_huff_tbl_ptrs[0],
                                  info.ac_huff_tbl_ptrs[1]};
    // libjpeg leaves bits[0] unused, so length k + 1 is compared with entry k.
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 16; ++k) EXPECT_EQ(tables[t]->bits[k + 1], bits[t][k]) << t << " " << k;
    jpeg_destroy_decompress(&info);

    const TBitmap32 back = Decode(bytes);
    EXPECT_EQ(back.Width(), 77);
    EXPECT_EQ(back.Height(), 41);
    EXPECT_LT(MeanChannelError(back, picture), 16.0);
}

TEST_F(JpegImage, AnEncoderWithASinkHandsOnTheSameStreamAndItsFailures)
{
    const TBitmap32 picture = Pattern(1200, 800);
    // One way of encoding for both uses: with a sink the stream goes out in pieces, and with an
    // empty one Finish returns it whole.
    const auto encode = [&](ByteSink sink) {
        JPEGEncoder encoder(1200, 800, 90, std::move(sink));
        encoder.WriteRows(picture.Bits(), 800);
        return encoder.Finish();
    };
    std::vector<std::uint8_t> pieces;
    int calls = 0;
    const auto keep = [&](std::span<const std::uint8_t> bytes) {
        ++calls;
        pieces.insert(pieces.end(), bytes.begin(), bytes.end());
    };
    EXPECT_TRUE(encode(keep).empty());
    // More than one call shows that the stream is handed on while it grows, not gathered and
    // passed over at the end.
    EXPECT_GT(calls, 1);
    EXPECT_EQ(pieces, encode({}));
    // The sink fails once at the first piece and once at the last, whose number the run above
    // counted. In both cases its own exception must reach the caller with its type kept.
    for (const int failing_call : {1, calls}) {
        int call = 0;
        EXPECT_THROW(encode([&](std::span<const std::uint8_t>) {
                         if (++call == failing_call) throw EFCreateError("disk full");
                     }),
                     EFCreateError);
    }
}

TEST_F(JpegImage, SavingReplacesAFileWholeOrNotAtAll)
{
    // The name has letters outside ASCII, so the whole path through the file layer has to keep
    // them.
    const fs::path target = Path(u8"fête 日本.jpg");
    const std::vector<std::uint8_t> old_content = {'o', 'l', 'd'};
    Write(target.filename(), old_content);

    // There are two ways to have nothing to save: an image that was never filled, and one that was
    // given an empty picture. Both must fail before the old file is touched.
    TJPEGImage nothing;
    EXPECT_THROW(nothing.SaveToFile(target), ENothingToSave);
    TBitmap32 empty;
    nothing.Assign(&empty);
    try {
        nothing.SaveToFile(target);
        ADD_FAILURE() << "no error";
    } catch (const ENothingToSave& error) {
        EXPECT_STREQ(error.what(), "There is no picture to save");
    }
    EXPECT_EQ(Read(target), old_content);

    const TBitmap32 picture = Pattern(33, 17);
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    // The file layer's errors come through as they are.
    EXPECT_THROW(jpeg.SaveToFile(Path("no such folder") / "x.jpg"), EFCreateError);

    jpeg.SaveToFile(target);
    // The target existed before, so this also shows that the new content replaces the old
    // entirely.
    EXPECT_EQ(Read(target), jpeg.SaveToMemory());
    TJPEGImage reread;
    reread.LoadFromFile(target);
    EXPECT_EQ(reread.Width(), 33);
    // Nothing but the target is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

#ifndef _WIN32
// `use` runs with the standard input a pipe that holds `bytes` whole, so nothing needs to feed it.
template <class Use>
void FromPipe(const std::vector<std::uint8_t>& bytes, const Use& use)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Without a reader, write would block once the pipe is full, so its capacity is raised to 1
    // MiB first. The call returns the capacity in force, which must hold all the bytes.
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(bytes.size()));
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The reader sees the end of its input only when no writing end is open any more.
    close(ends[1]);
    // Keeps the real standard input under another number while the pipe takes its place, so that
    // it can be put back after `use`.
    const int saved = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    use();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

// The standard input as a pipe: read once, piece by piece, by the decoder that read its header;
// there is no second reading.
TEST_F(JpegImage, AStreamIsDecodedOnceByTheDecoderThatReadItsHeader)
{
    const std::vector<std::uint8_t> file = EncodeJpeg(Pattern(700, 500, 8), {.quality = 95});
    ASSERT_GT(file.size(), std::size_t{1} << 16);  // more than one piece
    TJPEGImage expected;
    expected.LoadFromMemory(file);
    FromPipe(file, [&] {
        TJPEGImage jpeg;
        jpeg.LoadFromReader(std::make_unique<FileReader>(FileReader::StandardInput{}));
        EXPECT_EQ(jpeg.Width(), 700);
        const TBitmap32 drawn = Draw(jpeg);
        EXPECT_TRUE(std::equal(drawn.Bits(), drawn.Bits() + drawn.PixelCount(), Draw(expected).Bits()));
        // The pipe was used up by the first decode, so a second one must fail openly instead of
        // giving an empty or partial picture.
        EXPECT_THROW(Draw(jpeg), EFOpenError);
    });
    // A stream without bytes is treated as an empty file is: an image without pixels and no error.
    FromPipe({}, [&] {
        TJPEGImage jpeg;
        jpeg.LoadFromReader(std::make_unique<FileReader>(FileReader::StandardInput{}));
        EXPECT_EQ(jpeg.Width(), 0);
        EXPECT_TRUE(Draw(jpeg).Empty());
    });
}

// A stream with restart markers, decoded in parts, is read whole into memory where the limit
// leaves room and cut in strips there, and can then be decoded again; one larger than the limit
// goes on from the bytes already read, on one decoder. Every pixel is a whole decode's.
TEST_F(JpegImage, AStreamWithRestartMarkersIsHeldAndCutInStripsWithinTheLimit)
{
    JpegOptions marked;
    marked.quality = 95;
    // One restart marker for each MCU row gives the decoder many places to cut.
    marked.restart_in_rows = 1;
    const std::vector<std::uint8_t> file = EncodeJpeg(Pattern(700, 500, 8), marked);
    ASSERT_GT(file.size(), std::size_t{1} << 16);
    const TBitmap32 whole = Decode(file);
    // The first limit, 16 MiB, has room for the file. The second is half its size, so reading
    // ahead must be given up partway and the bytes already taken from the pipe still have to be
    // used.
    for (const std::uint64_t limit : {std::uint64_t{1} << 24, std::uint64_t{file.size() / 2}}) {
        SCOPED_TRACE(limit);
        const bool held = limit > file.size();
        FromPipe(file, [&] {
            TJPEGImage jpeg;
            jpeg.DecodeInPartsWith({4, limit});
            jpeg.LoadFromReader(std::make_unique<FileReader>(FileReader::StandardInput{}));
            TBitmap32 parts;
            parts.SetSize(jpeg.Width(), jpeg.Height());
            // The highest number of a part that delivered a band. It stays 0 when one decoder does
            // all the work.
            std::atomic<int> most_part = 0;
            jpeg.DecodeBandsInParts([&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
                std::copy_n(rows, count * parts.Width(), parts.ScanLine(first));
                if (part > most_part) most_part = part;
                return true;
            });
            EXPECT_TRUE(SamePixels(parts, whole));
            EXPECT_EQ(jpeg.Warning(), "");
            // Four threads cut the held stream into four strips, numbered 0 to 3.
            EXPECT_EQ(most_part, held ? 3 : 0);
            if (held)
                EXPECT_TRUE(SamePixels(Draw(jpeg), whole));
            else
                EXPECT_THROW(Draw(jpeg), EFOpenError);
        });
    }
}
#endif
