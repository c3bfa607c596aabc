// The readers on files written here through libpng, libtiff and libwebp, on every system (under
// Wine too): PNG's colour chunks, profile, EXIF and XMP, the rounding of 16-bit samples, and
// WebP files of the writer read back pixel for pixel.
#include "formats/WebpWriter.h"
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/WrittenFiles.h"

using namespace formats_testing;

namespace {

// Writes small files in memory or in a scratch folder and checks that the readers give back what
// went in. The PNG and TIFF files come from WritePng and WriteTiff, the WebP file from WebpWriter,
// so no command-line tools are needed. Each file then goes through DecodeBytes or DecodeFile, and
// the tests compare the resulting Decoded, its info and its pixels, with the values they started
// from.
class Metadata : public fixtures::ScratchFolder {};

TEST_F(Metadata, PngGivesItsProfileColourChunksExifAndXmp)
{
    const std::vector<std::uint8_t> rgb = RgbSamples(fixtures::Pattern(5, 3));
    PngChunks chunks{TinyProfile(), ExifSaying(6), "<x:xmpmeta/>", false, true};
    Decoded decoded = DecodeBytes(WritePng(5, 3, 8, PNG_COLOR_TYPE_RGB, rgb, chunks));
    EXPECT_EQ(decoded.info.icc, TinyProfile());
    // The chunk was written without the "Exif" header; the reader is to put it in front.
    EXPECT_EQ(decoded.info.exif, WithExifHeader(ExifSaying(6)));
    EXPECT_EQ(std::string(decoded.info.xmp.begin(), decoded.info.xmp.end()), "<x:xmpmeta/>");
    EXPECT_FALSE(decoded.info.orientation) << "as the EXIF block says";
    EXPECT_FALSE(decoded.info.colours.srgb);
    ASSERT_TRUE(decoded.info.colours.gamma && decoded.info.colours.primaries);
    // PNG stores these numbers as integers of 1/100000, hence the tolerance.
    EXPECT_NEAR(*decoded.info.colours.gamma, 0.45455, 1e-5);
    // The order is white, red, green, blue, each x then y: index 2 is red's x and 7 is blue's y.
    EXPECT_NEAR((*decoded.info.colours.primaries)[2], 0.64, 1e-5);
    EXPECT_NEAR((*decoded.info.colours.primaries)[7], 0.06, 1e-5);

    PngChunks srgb_only;
    srgb_only.srgb = true;
    decoded = DecodeBytes(WritePng(5, 3, 8, PNG_COLOR_TYPE_RGB, rgb, srgb_only));
    EXPECT_TRUE(decoded.info.colours.srgb);
    EXPECT_TRUE(decoded.info.icc.empty() && decoded.info.exif.empty() && decoded.info.xmp.empty());
}

TEST_F(Metadata, SixteenBitSamplesRoundToTheNearestEightBitLevel)
{
    // The level is the sample / 257 rounded, as 65535 = 255 * 257. The pairs sit on both sides of
    // a step: 128 / 257 = 0.498 gives 0 and 129 / 257 = 0.502 gives 1, where the high byte alone
    // would still give 0.
    const std::pair<std::uint16_t, int> levels[] = {{0, 0},       {128, 0},     {129, 1},     {385, 1},    {386, 2},
                                                    {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    // The same samples twice: PNG takes them big-endian, libtiff in the machine's order.
    std::vector<std::uint8_t> big_endian;
    std::vector<std::uint16_t> native;
    for (const auto& [sample, level] : levels) {
        big_endian.push_back(static_cast<std::uint8_t>(sample >> 8));
        big_endian.push_back(static_cast<std::uint8_t>(sample));
        native.push_back(sample);
    }
    const int width = static_cast<int>(std::size(levels));
    WriteTiff(Path("grey.tif"), width, 1, 1, 16,
              {reinterpret_cast<std::uint8_t*>(native.data()), reinterpret_cast<std::uint8_t*>(native.data() + width)},
              {});
    const Decoded decodings[] = {DecodeBytes(WritePng(width, 1, 16, PNG_COLOR_TYPE_GRAY, big_endian, {})),
                                 DecodeFile(Path("grey.tif"))};
    for (const Decoded& decoded : decodings)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(decoded.pixels[x], MakeGrey32(levels[x].second, 255))
                << FormatName(decoded.info.format) << " " << levels[x].first;
}

TEST(WebpRoundTrip, TheWritersLosslessFilesReadBackPixelForPixel)
{
    TBitmap32 picture = fixtures::Pattern(33, 21, 6);
    // Alpha climbs by 5 a pixel and wraps: 0 at pixel 0, 255 at 51, 4 at 52. The 693 pixels meet
    // all 256 values, so colours under alpha 0 must survive too.
    for (std::size_t i = 0; i < picture.PixelCount(); ++i)
        picture.Bits()[i] = (picture.Bits()[i] & 0xFFFFFFu) | TColor32(i * 5 % 256) << 24;
    // The two bytes are no real profile: they must come back as they went in.
    WebpWriter writer(picture.Width(), picture.Height(),
                      {.quality = 90, .lossless = true, .keep_alpha = true, .icc = {1, 2}});
    writer.WriteRows(picture.Bits(), picture.Height());
    const Decoded decoded = DecodeBytes(writer.Finish());
    EXPECT_TRUE(decoded.info.has_alpha);
    EXPECT_EQ(decoded.info.icc, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(std::equal(decoded.pixels.begin(), decoded.pixels.end(), picture.Bits()));
}

}  // namespace
