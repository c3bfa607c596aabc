// What the readers say besides the pixels: the colour facts and profiles, EXIF and XMP, the
// orientation (TIFF's tag as EXIF's, HEIF's transforms applied and its EXIF orientation
// ignored), and the rounding of 16-bit samples; the files are written here through libpng,
// libtiff and libheif.
#include "engine/pixels/Orientation.h"
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"

#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>

using namespace formats_testing;

namespace {

// Just enough of an RGB display profile for libpng to take it: the header and one tag of
// noise (libpng drops a profile that compresses to almost nothing as "too short").
std::vector<std::uint8_t> TinyProfile()
{
    std::vector<std::uint8_t> icc(1024);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) icc[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 1024);
    put(8, 0x02100000);
    std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
    std::memcpy(&icc[36], "acsp", 4);
    put(68, 0xF6D6), put(72, 0x10000), put(76, 0xD32D);  // D50
    put(128, 1);
    std::memcpy(&icc[132], "cprt", 4);
    put(136, 144), put(140, 1024 - 144);
    std::memcpy(&icc[144], "text", 4);
    std::mt19937 noise(5);
    for (std::size_t i = 152; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(noise());
    return icc;
}

// A big-endian EXIF block whose one entry is the given orientation.
std::vector<std::uint8_t> ExifSaying(int orientation)
{
    return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation),
            0,   0,   0, 0,  0, 0};
}

std::vector<std::uint8_t> WithExifHeader(std::vector<std::uint8_t> block)
{
    block.insert(block.begin(), {'E', 'x', 'i', 'f', 0, 0});
    return block;
}

struct PngChunks {
    std::vector<std::uint8_t> icc, exif;
    std::string xmp;
    bool srgb = false, gamma_and_primaries = false;
};

// `samples`: rows of big-endian samples of the given depth and colour type.
std::vector<std::uint8_t> WritePng(int width, int height, int depth, int colour_type,
                                   const std::vector<std::uint8_t>& samples, const PngChunks& chunks)
{
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed";
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, std::size_t n) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!chunks.icc.empty()) png_set_iCCP(png, info, "tiny", 0, chunks.icc.data(), png_uint_32(chunks.icc.size()));
    if (chunks.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (chunks.gamma_and_primaries) {
        png_set_gAMA(png, info, 0.45455);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    }
    if (!chunks.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(chunks.exif.size()), const_cast<png_bytep>(chunks.exif.data()));
    png_text text{};
    if (!chunks.xmp.empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("XML:com.adobe.xmp");
        text.text = const_cast<char*>(chunks.xmp.c_str());
        text.itxt_length = chunks.xmp.size();
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    const std::size_t row_bytes = samples.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + static_cast<std::size_t>(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

struct TiffTags {
    int orientation = 1;
    std::vector<std::uint8_t> icc;
    std::string xmp;
};

void WriteTiff(const std::filesystem::path& path, int width, int height, int samples_per_pixel, int bits,
               const std::vector<std::uint8_t>& samples, const TiffTags& tags)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples_per_pixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples_per_pixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, tags.orientation);
    if (!tags.icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(tags.icc.size()), tags.icc.data());
    if (!tags.xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(tags.xmp.size()), tags.xmp.data());
    const std::size_t row_bytes = samples.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(samples.data() + static_cast<std::size_t>(y) * row_bytes), y,
                          0);
    TIFFClose(tiff);
}

std::vector<std::uint8_t> RgbSamples(const TBitmap32& image)
{
    std::vector<std::uint8_t> samples;
    for (std::size_t i = 0; i < image.PixelCount(); ++i)
        for (const int shift : {16, 8, 0}) samples.push_back(static_cast<std::uint8_t>(image.Bits()[i] >> shift));
    return samples;
}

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
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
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

TEST_F(Metadata, PngGivesItsProfileColourChunksExifAndXmp)
{
    const std::vector<std::uint8_t> rgb = RgbSamples(fixtures::Pattern(5, 3));
    PngChunks chunks{TinyProfile(), ExifSaying(6), "<x:xmpmeta/>", false, true};
    Decoded decoded = DecodeBytes(WritePng(5, 3, 8, PNG_COLOR_TYPE_RGB, rgb, chunks));
    EXPECT_EQ(decoded.info.icc, TinyProfile());
    EXPECT_EQ(decoded.info.exif, WithExifHeader(ExifSaying(6)));
    EXPECT_EQ(std::string(decoded.info.xmp.begin(), decoded.info.xmp.end()), "<x:xmpmeta/>");
    EXPECT_FALSE(decoded.info.orientation) << "as the EXIF block says";
    EXPECT_FALSE(decoded.info.colours.srgb);
    ASSERT_TRUE(decoded.info.colours.gamma && decoded.info.colours.primaries);
    EXPECT_NEAR(*decoded.info.colours.gamma, 0.45455, 1e-5);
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
    const std::pair<std::uint16_t, int> levels[] = {{0, 0},       {128, 0},     {129, 1},     {385, 1},    {386, 2},
                                                    {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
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
