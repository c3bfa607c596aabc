// What the readers say besides the pixels, checked against the reference decoders: TIFF's
// orientation tag (as EXIF's), HEIF's transforms applied and its EXIF orientation ignored,
// WebP's chunks. Linux only: it runs those tools.
#include "engine/pixels/Orientation.h"
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/WrittenFiles.h"

#include <libheif/heif.h>

#include <cstring>

using namespace formats_testing;

namespace {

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

void EncodeHeif(const TBitmap32& image, int orientation, const std::vector<std::uint8_t>& exif,
                const std::vector<std::uint8_t>& icc, const std::filesystem::path& path)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "this build's libheif has no HEVC encoder";
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* picture = nullptr;
    heif_image_create(image.Width(), image.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, image.Width(), image.Height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> samples = RgbSamples(image);
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(plane + y * stride, samples.data() + static_cast<std::size_t>(y) * image.Width() * 3,
                    static_cast<std::size_t>(image.Width()) * 3);
    if (!icc.empty()) heif_image_set_raw_color_profile(picture, "prof", icc.data(), icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(heif_context_encode_image(context, picture, encoder, options, &handle).code, heif_error_Ok);
    if (!exif.empty()) heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()));
    EXPECT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

class Metadata : public fixtures::ScratchFolder {};

TEST_F(Metadata, TiffGivesItsOrientationTagProfileAndXmp)
{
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
        RunIn(folder_,
              std::string("tifftopnm -orientraw in.tif 2>/dev/null | pamflip ") + turn.pamflip + " >turned.pnm");
        EXPECT_TRUE(SamePixels(Turned(decoded, turn.orientation), ReadNetpbm(Path("turned.pnm")))) << turn.orientation;
    }
}

TEST_F(Metadata, HeifTransformsAreAppliedAndItsExifOrientationIsNot)
{
    const TBitmap32 pattern = fixtures::Pattern(64, 32);
    EncodeHeif(pattern, 1, {}, {}, Path("upright.heic"));
    if (IsSkipped()) return;
    const Decoded upright = DecodeFile(Path("upright.heic"));
    for (const int orientation : {2, 6, 7}) {
        SCOPED_TRACE(orientation);
        EncodeHeif(pattern, orientation, ExifSaying(8), TinyProfile(), Path("in.heic"));
        const Decoded decoded = DecodeFile(Path("in.heic"));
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
    RunIn(folder_,
          "pnmtopng src.ppm >src.png && cwebp -quiet src.png -o plain.webp && "
          "(webpmux -set icc profile.icc plain.webp -o icc.webp && webpmux -set exif exif.bin icc.webp -o in.webp) "
          ">/dev/null 2>&1");
    const Decoded decoded = DecodeFile(Path("in.webp"));
    EXPECT_EQ(decoded.info.icc, TinyProfile());
    EXPECT_EQ(decoded.info.exif, WithExifHeader(ExifSaying(3)));
    EXPECT_FALSE(decoded.info.orientation);
}

}  // namespace
