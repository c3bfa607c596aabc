// The WebP writer's files as dwebp and the reader see them: lossless keeps every pixel (and
// alpha when asked), lossy stays near the picture, the profile goes into an ICCP chunk.
#include "base/Sizes.h"
#include "formats/WebpWriter.h"
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"

using namespace formats_testing;

namespace {

class WebpWriting : public fixtures::ScratchFolder {
protected:
    // Written in bands of 10 rows, as the tool hands them.
    static std::vector<std::uint8_t> Encode(const TBitmap32& picture, WebpSettings settings)
    {
        WebpWriter writer(picture.Width(), picture.Height(), std::move(settings));
        // The last band takes what is left: 41 rows go out as four bands of 10 and one of a single
        // row.
        for (std::int32_t y = 0; y < picture.Height(); y += 10)
            writer.WriteRows(picture.Bits() + sizes::pixels(y, picture.Width()), std::min(10, picture.Height() - y));
        return writer.Finish();
    }

    TBitmap32 Translucent() const
    {
        // As 7 and 256 have no common factor, 256 pixels in a row take every alpha from 0 to 255.
        // That includes colours under full transparency, which a lossless file must keep as well.
        TBitmap32 picture = fixtures::Pattern(70, 41, 4);
        for (std::size_t i = 0; i < picture.PixelCount(); ++i)
            picture.Bits()[i] = (picture.Bits()[i] & 0xFFFFFFu) | TColor32(i * 7 % 256) << 24;
        return picture;
    }
};

TEST_F(WebpWriting, LosslessKeepsEveryPixelAndAlphaWhenAsked)
{
    const TBitmap32 picture = Translucent();
    for (const bool keep_alpha : {true, false}) {
        SCOPED_TRACE(keep_alpha);
        // The bytes are no real ICC profile. They must come back as they were given, whatever they
        // hold.
        const std::vector<std::uint8_t> profile(300, 7);
        Write("out.webp", Encode(picture, {.quality = 90, .lossless = true, .keep_alpha = keep_alpha, .icc = profile}));
        RunIn(folder_, "dwebp -quiet out.webp -pam -o ref.pam");
        // The file is read for its size and other details, then its pixels are replaced by the
        // picture's, so a Decoded with the right values is there to compare with.
        Decoded expected = ReadNetpbm(Path("ref.pam"));
        expected.pixels.assign(picture.Bits(), picture.Bits() + picture.PixelCount());
        if (!keep_alpha) expected = Opaque(expected);
        EXPECT_TRUE(SamePixels(ReadNetpbm(Path("ref.pam")), expected));
        const Decoded ours = DecodeFile(Path("out.webp"));
        EXPECT_TRUE(SamePixels(ours, expected));
        EXPECT_EQ(ours.info.icc, profile);
    }
}

TEST_F(WebpWriting, LossyIsOpaqueAndWhatCwebpMakesAtTheSameQuality)
{
    const TBitmap32 picture = Translucent();
    // The default settings must match cwebp at quality 90, pixel for pixel, from a picture written
    // without its alpha.
    const std::vector<std::uint8_t> file = Encode(picture, {});
    Write("out.webp", file);
    WriteNetpbm(picture, false, Path("picture.ppm"));
    RunIn(folder_,
          "cwebp -quiet -q 90 picture.ppm -o cwebp.webp && dwebp -quiet cwebp.webp -pam -o cwebp.pam && "
          "dwebp -quiet out.webp -pam -o ref.pam");
    EXPECT_TRUE(SamePixels(ReadNetpbm(Path("ref.pam")), ReadNetpbm(Path("cwebp.pam"))));
    EXPECT_TRUE(SamePixels(DecodeBytes(file), ReadNetpbm(Path("cwebp.pam"))));
    EXPECT_TRUE(DecodeBytes(file).info.icc.empty());
    // A lower quality has to make a smaller file, which shows that the setting reaches the
    // encoder.
    EXPECT_LT(Encode(picture, {.quality = 20, .icc = {}}).size(), file.size());
}

// The limit itself is still allowed; one more on either side is refused in the constructor, before
// a row is written.
TEST_F(WebpWriting, SidesPastWebpsLimitAreRefused)
{
    EXPECT_THROW(WebpWriter(webp_max_side + 1, 1, {}), Exception);
    EXPECT_THROW(WebpWriter(1, webp_max_side + 1, {}), Exception);
    EXPECT_NO_THROW(WebpWriter(webp_max_side, 1, {}));
}

}  // namespace
