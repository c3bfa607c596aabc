// What the readers say besides the pixels, checked against the reference decoders: TIFF's
// orientation tag (as EXIF's), HEIF's transforms applied and its EXIF orientation ignored,
// WebP's chunks. Linux only: it runs those tools.
#include "engine/pixels/Orientation.h"
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/HeifWriting.h"
#include "tests/formats/WrittenFiles.h"

using namespace formats_testing;

namespace {

// Checks the orientation, profile, EXIF and XMP the readers report, with the pixels of other tools
// as reference for TIFF and HEIF. Turned gives the upright form of a decoded image: it keeps the
// info but for width and height, which change places for the quarter turns. The TIFF test applies
// it to pixels the reader left as stored; the HEIF test applies it to a plain upright file, to get
// what the reader should have made of the transformed one.
Decoded Turned(const Decoded& stored, int orientation)
{
    TBitmap32 upright;
    upright.SetSize(UprightWidth(orientation, stored.info.width, stored.info.height),
                    UprightHeight(orientation, stored.info.width, stored.info.height));
    PlaceUpright(stored.pixels.data(), 0, stored.info.height, stored.info.width, stored.info.height, orientation,
                 upright);
    Decoded turned{stored.info, {upright.Bits(), upright.Bits() + upright.PixelCount()}};
    turned.info.width = upright.Width();
    turned.info.height = upright.Height();
    return turned;
}

class Metadata : public fixtures::ScratchFolder {};

TEST_F(Metadata, TiffGivesItsOrientationTagProfileAndXmp)
{
    // The sides differ, so a mix-up of width and height would show.
    const TBitmap32 pattern = fixtures::Pattern(13, 7);
    WriteNetpbm(pattern, false, Path("src.ppm"));
    const struct {
        int orientation;
        const char* pamflip;  // the same turn
    } turns[] = {{6, "-cw"}, {8, "-ccw"}, {5, "-xy"}, {4, "-tb"}};
    for (const auto& turn : turns) {
        WriteTiff(Path("in.tif"), 13, 7, 3, 8, RgbSamples(pattern), {turn.orientation, TinyProfile(), "<xmp/>"});
        const Decoded decoded = DecodeFile(Path("in.tif"));
        EXPECT_EQ(decoded.info.orientation, turn.orientation);
        EXPECT_EQ(decoded.info.icc, TinyProfile());
        EXPECT_EQ(std::string(decoded.info.xmp.begin(), decoded.info.xmp.end()), "<xmp/>");
        // -orientraw makes tifftopnm leave the rows as stored, so that pamflip alone does the
        // turn.
        RunIn(folder_,
              std::string("tifftopnm -orientraw in.tif 2>/dev/null | pamflip ") + turn.pamflip + " >turned.pnm");
        EXPECT_TRUE(SamePixels(Turned(decoded, turn.orientation), ReadNetpbm(Path("turned.pnm")))) << turn.orientation;
    }
}

TEST_F(Metadata, HeifTransformsAreAppliedAndItsExifOrientationIsNot)
{
    const TBitmap32 pattern = fixtures::Pattern(64, 32);
    EncodeHeif(pattern, 1, {}, {}, Path("upright.heic"));
    // A skip inside EncodeHeif ends only that function, so the test has to stop itself.
    if (IsSkipped()) return;
    // The yardstick is this decoded file and not the pattern, so that changes made by the encoding
    // don't count as differences.
    const Decoded upright = DecodeFile(Path("upright.heic"));
    // A mirroring, a quarter turn, and both together.
    for (const int orientation : {2, 6, 7}) {
        SCOPED_TRACE(orientation);
        // The EXIF block says 8, which is none of the orientations tried, so obeying it would
        // spoil the pixels.
        EncodeHeif(pattern, orientation, ExifSaying(8), TinyProfile(), Path("in.heic"));
        const Decoded decoded = DecodeFile(Path("in.heic"));
        // The pixels are already upright; another value would have a caller turn them again.
        EXPECT_EQ(decoded.info.orientation, 1);
        EXPECT_EQ(decoded.info.exif, WithExifHeader(ExifSaying(8)));
        EXPECT_EQ(decoded.info.icc, TinyProfile());
        EXPECT_TRUE(SamePixels(decoded, Turned(upright, orientation)));
        RunIn(folder_, "heif-convert --quiet in.heic ref.png >/dev/null && pngtopnm ref.png >ref.pnm");
        EXPECT_TRUE(SamePixels(decoded, ReadNetpbm(Path("ref.pnm"))));
    }
}

TEST_F(Metadata, WebpGivesItsIccpAndExifChunks)
{
    WriteNetpbm(fixtures::Pattern(20, 10), false, Path("src.ppm"));
    Write("profile.icc", TinyProfile());
    Write("exif.bin", ExifSaying(3));
    // webpmux sets one chunk a run, hence the file between; the brackets let one redirection
    // silence both runs.
    RunIn(folder_,
          "pnmtopng src.ppm >src.png && cwebp -quiet src.png -o plain.webp && "
          "(webpmux -set icc profile.icc plain.webp -o icc.webp && webpmux -set exif exif.bin icc.webp -o in.webp) "
          ">/dev/null 2>&1");
    const Decoded decoded = DecodeFile(Path("in.webp"));
    EXPECT_EQ(decoded.info.icc, TinyProfile());
    // exif.bin starts at "MM", so the "Exif" header is the reader's addition.
    EXPECT_EQ(decoded.info.exif, WithExifHeader(ExifSaying(3)));
    EXPECT_FALSE(decoded.info.orientation);
}

}  // namespace
