// Files written here through libpng and libtiff themselves, with the chunks and tags the
// readers must find: a small ICC profile, EXIF blocks, rows of samples.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace formats_testing {

// Just enough of an RGB display profile for libpng to take it: the header and one tag of
// noise (libpng drops a profile that compresses to almost nothing as "too short").
inline std::vector<std::uint8_t> TinyProfile()
{
    // Bytes not set below stay 0. The length 1024 comes back twice: in the header's size field and
    // in the tag's size.
    std::vector<std::uint8_t> icc(1024);
    // Stores 32 bits big-endian, as ICC profiles hold their numbers: 0x10000 at 72 becomes the
    // bytes 0, 1, 0, 0.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) icc[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 1024);
    put(8, 0x02100000);
    std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
    std::memcpy(&icc[36], "acsp", 4);
    // The white point as 16.16 fixed-point X, Y, Z: 0xF6D6 / 65536 = 0.9642, then 1.0, then 0xD32D
    // / 65536 = 0.8249.
    put(68, 0xF6D6), put(72, 0x10000), put(76, 0xD32D);  // D50
    // One tag: its 12-byte table entry fills 132 to 143, so its data starts at 144 and takes the
    // remaining 880 bytes.
    put(128, 1);
    std::memcpy(&icc[132], "cprt", 4);
    put(136, 144), put(140, 1024 - 144);
    std::memcpy(&icc[144], "text", 4);
    // The fixed seed makes each call return the same bytes, so a test can compare what it read
    // with a fresh TinyProfile().
    std::mt19937 noise(5);
    for (std::size_t i = 152; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(noise());
    return icc;
}

// A big-endian EXIF block whose one entry is the given orientation.
inline std::vector<std::uint8_t> ExifSaying(int orientation)
{
    // An 8-byte TIFF header pointing to offset 8, a count of 1, the 12-byte entry (tag 0x0112,
    // type SHORT, one value) and a zero offset for "no next directory": 26 bytes. The value sits
    // in the first two of its four bytes, so the orientation is the second of them.
    return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation),
            0,   0,   0, 0,  0, 0};
}

inline std::vector<std::uint8_t> WithExifHeader(std::vector<std::uint8_t> block)
{
    block.insert(block.begin(), {'E', 'x', 'i', 'f', 0, 0});
    return block;
}

// An empty or false member leaves its chunk out, so a default PngChunks adds none.
struct PngChunks {
    std::vector<std::uint8_t> icc, exif;
    std::string xmp;
    bool srgb = false, gamma_and_primaries = false;
};

// How libpng writes the rows: the filters it may choose (0: its own choice), and at most how
// many bytes an IDAT chunk holds (0: its own size).
struct PngRowWriting {
    int filters = 0;
    std::size_t idat_bytes = 0;
};

// `samples`: rows of big-endian samples of the given depth and colour type.
inline std::vector<std::uint8_t> WritePng(int width, int height, int depth, int colour_type,
                                          const std::vector<std::uint8_t>& samples, const PngChunks& chunks,
                                          const PngRowWriting& writing = {})
{
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must stand before the calls that
    // write. The test is then marked failed and the caller gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed";
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, std::size_t n) {
            // `file` comes back through libpng's io pointer; libpng hands its output over in
            // pieces, which are appended in order.
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (writing.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, writing.filters);
    if (writing.idat_bytes) png_set_compression_buffer_size(png, writing.idat_bytes);
    if (!chunks.icc.empty()) png_set_iCCP(png, info, "tiny", 0, chunks.icc.data(), png_uint_32(chunks.icc.size()));
    if (chunks.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (chunks.gamma_and_primaries) {
        // The gamma is 1 / 2.2. The primaries go in as x, y pairs: white, red, green, blue.
        png_set_gAMA(png, info, 0.45455);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    }
    // The chunk holds the block from its "MM" on, without the header WithExifHeader adds.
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
    // Writes the chunks set so far, ahead of the image data, so the settings above must come
    // first.
    png_write_info(png, info);
    // Needs a height above 0 and whole rows: 5 x 3 RGB pixels of 8 bits are 45 bytes, 15 a row.
    const std::size_t row_bytes = samples.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + static_cast<std::size_t>(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The orientation is written even when it is 1 (upright); an empty profile or XMP leaves its tag
// out.
struct TiffTags {
    int orientation = 1;
    std::vector<std::uint8_t> icc;
    std::string xmp;
};

inline void WriteTiff(const std::filesystem::path& path, int width, int height, int samples_per_pixel, int bits,
                      const std::vector<std::uint8_t>& samples, const TiffTags& tags)
{
    TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
    // ASSERT_TRUE returns from this function only: the test is marked failed, but the caller runs
    // on.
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
    // TIFFSetField is variadic and reads a 32-bit count here, so the size must be cast to just
    // that type.
    if (!tags.icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(tags.icc.size()), tags.icc.data());
    if (!tags.xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(tags.xmp.size()), tags.xmp.data());
    const std::size_t row_bytes = samples.size() / static_cast<std::size_t>(height);
    // Compressed strips can only be filled from the top down. Samples of 16 bits are taken in the
    // machine's byte order, unlike WritePng's.
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(samples.data() + static_cast<std::size_t>(y) * row_bytes), y,
                          0);
    // Closing writes out the last strip and the directory; until then the file can't be read.
    TIFFClose(tiff);
}

inline std::vector<std::uint8_t> RgbSamples(const TBitmap32& image)
{
    std::vector<std::uint8_t> samples;
    // Red, green, blue from the top down, alpha dropped: 0xFF102030 gives 0x10, 0x20, 0x30.
    for (std::size_t i = 0; i < image.PixelCount(); ++i)
        for (const int shift : {16, 8, 0}) samples.push_back(static_cast<std::uint8_t>(image.Bits()[i] >> shift));
    return samples;
}

}  // namespace formats_testing
