/*
 * Runs JPEG files through the load, decode and scan sequence behind Go and checks the three
 * working images afterwards, on success and after failures at different stages. A small window
 * fixture holds the images and the photo's size; its Go loads the file, takes over the size and
 * then has the rows decoded and scanned in one pass. That order decides what a failure leaves: an
 * error while loading keeps the old size and source, a later one leaves the new size with mask and
 * picture empty. The successful case is compared pixel by pixel with decoding first and scanning
 * afterwards.
 */
#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"
#include "tests/common/FrameSize.h"
#include "tests/common/JpegFixtures.h"
#include "tests/common/LoadAndScan.h"

#include <gtest/gtest.h>

#include <jerror.h>

using namespace fixtures;

namespace {

// Adds nothing to ScratchFolder; it gives the tests its Write and Path under a suite name of their
// own.
class GoPipeline : public ScratchFolder {};

// The working images of the window, with an earlier Go's results in them.
struct Window {
    TBitmap32 source, mask, picture;
    std::int32_t jpg_width = 5, jpg_height = 4;

    Window()
    {
        source.SetSize(5, 4);
        // Each pixel is opaque and holds its own index, so a source that was touched is noticed.
        // Pixel (4, 3) of the 5 x 4 image has index 19 and reads 0xFF000013.
        for (std::size_t i = 0; i < source.PixelCount(); ++i) source.Bits()[i] = 0xFF000000u + TColor32(i);
    }
    // Go as the window runs it: the size counts once the file has loaded.
    void Go(const std::filesystem::path& path, const CentralColour& centre, const Thresholds& thresholds)
    {
        // When LoadFromFile throws, the two size fields are not reached and keep their old values.
        // When DrawAndScan throws, they already hold the new size.
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        jpg_width = jpeg.Width();
        jpg_height = jpeg.Height();
        DrawAndScan(jpeg, centre, thresholds, {source, mask, picture});
    }
};

// A second frame header after the scan: libjpeg fails only in jpeg_finish_decompress, after
// every row was decoded and scanned.
std::vector<std::uint8_t> WithSecondFrame(std::vector<std::uint8_t> bytes)
{
    // Starts behind the two-byte start marker. A segment is two marker bytes and a length that
    // counts its own two bytes, so the step is 2 + length. The checked at() ends the search with
    // an exception if there is no baseline frame (0xC0).
    std::size_t at = 2;
    while (bytes.at(at + 1) != 0xC0) at += 2 + (bytes.at(at + 2) << 8 | bytes.at(at + 3));
    // Copied out before the insertion, which may move the vector's storage and would leave a range
    // into it dangling.
    const std::vector<std::uint8_t> frame(
        bytes.begin() + static_cast<std::ptrdiff_t>(at),
        bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + (bytes[at + 2] << 8 | bytes[at + 3])));
    // The last two bytes are the end-of-image marker, so the copy lands behind the scan data and
    // before the end.
    bytes.insert(bytes.end() - 2, frame.begin(), frame.end());
    return bytes;
}

}  // namespace

// Bands of 16 rows do not divide 45: the last band is short.
TEST_F(GoPipeline, ScanningWhileDecodingGivesWhatDecodingThenScanningGives)
{
    const auto path = Write("photo.jpg", EncodeJpeg(Pattern(67, 45)));
    const CentralColour centre{120, 100, 90};
    const Thresholds thresholds{60, 70, 255};

    Window window;
    const ImageSize size = LoadAndScan(path, centre, thresholds, {window.source, window.mask, window.picture});
    EXPECT_EQ(size.width, 67);
    EXPECT_EQ(size.height, 45);

    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    TBitmap32 source, mask, picture;
    jpeg.DrawTo(source);
    // The reference: the whole photo is decoded first, then scanned in one call. With 45 = 2 * 16
    // + 13 rows, the banded run must also get its last 13 rows right.
    BuildMaskAndPicture(source, centre, thresholds, mask, picture);
    const auto same = [](const TBitmap32& a, const TBitmap32& b) {
        // The sizes are compared first, as std::equal reads as many pixels from b as a has.
        return a.Width() == b.Width() && a.Height() == b.Height() &&
               std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
    };
    EXPECT_TRUE(same(window.source, source));
    EXPECT_TRUE(same(window.mask, mask));
    EXPECT_TRUE(same(window.picture, picture));
    const auto white = std::count(mask.Bits(), mask.Bits() + mask.PixelCount(), mask_white);
    // Neither nothing nor everything is in range; otherwise two uniform masks would agree whatever
    // the scan did.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, static_cast<std::ptrdiff_t>(mask.PixelCount()));
}

TEST_F(GoPipeline, FailuresLeaveTheImagesAsGoLeavesThem)
{
    std::vector<std::uint8_t> two_components;
    {
        JpegOptions two;
        two.components = 2;
        // With the colour space unknown on both sides the encoder stores the two components as
        // they are. The header reads well, and the failure comes when a conversion to RGB is asked
        // for.
        two.in_space = two.jpeg_space = JCS_UNKNOWN;
        two_components = EncodeSamples(std::vector<std::uint8_t>(16 * 8 * 2, 100), 16, 8, two);
    }
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;    // 0: no error
        bool loads;  // the header was read: the new size counts
        std::int32_t width, height;
    } cases[] = {
        {"not a JPEG", {'G', 'I', 'F', '8'}, JERR_NO_SOI, false, 5, 4},
        {"no conversion for two components", two_components, JERR_CONVERSION_NOTIMPL, true, 16, 8},
        {"an error after the last row", WithSecondFrame(EncodeJpeg(Pattern(40, 24))), JERR_SOF_DUPLICATE, true, 40, 24},
        {"an empty file", {}, 0, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        const TBitmap32& before = window.source;
        const TColor32 corner = before.ReadPixel(4, 3);
        try {
            window.Go(Write("file.jpg", c.bytes), {}, {255, 255, 255});
            // Reached when nothing was thrown, so a case that expects an error fails here if Go
            // goes through.
            EXPECT_EQ(c.code, 0);
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Code(), c.code);
        }
        EXPECT_EQ(window.jpg_width, c.width);
        EXPECT_EQ(window.jpg_height, c.height);
        EXPECT_EQ(window.source.Width(), c.width);
        EXPECT_EQ(window.source.Height(), c.height);
        // After a successful load the source has been given a new size, so the old corner pixel
        // tells something just for files that failed to load.
        if (!c.loads) {
            EXPECT_EQ(window.source.ReadPixel(4, 3), corner);
        }
        EXPECT_TRUE(window.mask.Empty());
        EXPECT_TRUE(window.picture.Empty());
    }
    Window window;
    EXPECT_THROW(window.Go(Path("missing.jpg"), {}, {}), EFOpenError);
    EXPECT_EQ(window.jpg_width, 5);
    EXPECT_EQ(window.source.Width(), 5);
}

// Files that the fuzzer found failing at every stage of decoding, after the images were sized.
TEST_F(GoPipeline, EveryDecodeFailureTheFuzzerFoundLeavesMaskAndPictureEmpty)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_FOUND_DIR)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Counted so that an empty folder, for which the loop would check nothing, fails the test
        // at the end.
        ++files;
        Window window;
        EXPECT_THROW(window.Go(entry.path(), {}, {40, 40, 40}), EJPEG);
        // A source with pixels shows that the exception came after the header was read and the
        // images were sized.
        EXPECT_GT(window.source.PixelCount(), 0u);
        EXPECT_EQ(window.source.Width(), window.jpg_width);
        EXPECT_EQ(window.source.Height(), window.jpg_height);
        EXPECT_TRUE(window.mask.Empty());
        EXPECT_TRUE(window.picture.Empty());
    }
    EXPECT_GE(files, 10u);
}

// The address-space ceiling of a 32-bit process: the photo is decoded, mask and picture cannot
// both be had, and neither is left half made; the next, smaller photo goes through.
TEST_F(GoPipeline, APhotoTooLargeForTheAddressSpaceRaisesOutOfMemoryAndTheNextOneLoads)
{
    if constexpr (sizeof(void*) > 4) GTEST_SKIP() << "three such images fit in a 64-bit process";
    const auto large =
        Write("large.jpg", WithFrameSize(EncodeJpeg(Pattern(32, 32)), too_large_width, too_large_height));
    const auto small = Write("small.jpg", EncodeJpeg(Pattern(32, 32)));
    Window window;
    try {
        window.Go(large, {}, {40, 40, 40});
        FAIL() << "no error";
    } catch (const EOutOfMemory& error) {
        EXPECT_STREQ(error.what(), "Out of memory");
    }
    EXPECT_EQ(window.jpg_width, too_large_width);
    EXPECT_TRUE(window.mask.Empty());
    EXPECT_TRUE(window.picture.Empty());

    // The same window is used again: the failure must not leave anything behind that stops the
    // next photo.
    window.Go(small, {}, {40, 40, 40});
    EXPECT_EQ(window.source.Width(), 32);
    EXPECT_EQ(window.mask.Width(), 32);
    EXPECT_EQ(window.picture.Width(), 32);
}
