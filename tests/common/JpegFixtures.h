// Test images and files made by the tests themselves: pixel patterns, JPEGs written straight
// through libjpeg (so that they exist under Wine too); the scratch folder per test from TempFolder.h.
#pragma once

#include "base/Sizes.h"
#include "engine/pixels/Bitmap32.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

inline TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (TColor32(r & 255) << 16) | (TColor32(g & 255) << 8) | TColor32(b & 255);
}

// Smooth gradients, hard edges and some noise: every decoder stage has work to do.
inline TBitmap32 Pattern(int width, int height, unsigned seed = 1)
{
    TBitmap32 bmp;
    bmp.SetSize(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random() % 24);
            const bool edge = ((x / 9) + (y / 7)) % 3 == 0;
            bmp.WritePixel(x, y,
                           Rgb(x * 255 / std::max(width - 1, 1), edge ? 240 : y * 255 / std::max(height - 1, 1),
                               (x + y) % 64 * 3 + noise));
        }
    return bmp;
}

struct JpegOptions {
    J_COLOR_SPACE in_space = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE, JCS_CMYK or JCS_UNKNOWN
    int components = 3;
    J_COLOR_SPACE jpeg_space = JCS_YCbCr;  // what the file stores
    bool progressive = false;
    bool adobe_marker = true;  // for CMYK and YCCK
    int quality = 85;
    int luma_sampling[2] = {0, 0};  // horizontal, vertical; 0: the library's default
    int restart_interval = 0;       // MCUs
    int restart_in_rows = 0;        // MCU rows, when restart_interval is 0
    bool optimize_coding = false;   // Huffman tables made for the picture
};

// `samples` holds components bytes per pixel, rows top first.
inline std::vector<std::uint8_t> EncodeSamples(const std::vector<std::uint8_t>& samples, int width, int height,
                                               const JpegOptions& options)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = options.components;
    info.in_color_space = options.in_space;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, options.jpeg_space);
    info.write_Adobe_marker = options.adobe_marker && options.components == 4;
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&info);
    info.optimize_coding = options.optimize_coding ? TRUE : FALSE;
    if (options.luma_sampling[0] > 0) {
        info.comp_info[0].h_samp_factor = options.luma_sampling[0];
        info.comp_info[0].v_samp_factor = options.luma_sampling[1];
    }
    info.restart_interval = static_cast<unsigned>(options.restart_interval);
    info.restart_in_rows = options.restart_in_rows;
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride =
        sizes::product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(options.components));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A colour picture as RGB, grey (its green) or, with options.components 4, the inks of each
// pixel as print software stores them (inverted when options.adobe_marker).
inline std::vector<std::uint8_t> EncodeJpeg(const TBitmap32& picture, const JpegOptions& options = {})
{
    std::vector<std::uint8_t> samples;
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
        const TColor32 c = picture.Bits()[i];
        const int r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
        if (options.components == 1) {
            samples.push_back(static_cast<std::uint8_t>(g));
        } else if (options.components == 4) {
            const int k = 255 - std::max({r, g, b});
            const auto ink = [&](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
            for (int value : {ink(r), ink(g), ink(b), k})
                samples.push_back(static_cast<std::uint8_t>(options.adobe_marker ? 255 - value : value));
        } else {
            for (int value : {r, g, b}) samples.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return EncodeSamples(samples, picture.Width(), picture.Height(), options);
}

// An EXIF block (APP1 data, after the length) whose IFD0 holds an orientation tag of `value`
// between two other tags, in little- or big-endian byte order.
inline std::vector<std::uint8_t> ExifBlock(int value, bool big_endian = false)
{
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (big_endian ? bytes - 1 - i : i);
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    out.push_back(big_endian ? 'M' : 'I');
    out.push_back(big_endian ? 'M' : 'I');
    put(42, 2);
    put(8, 4);  // IFD0 right after the header
    put(3, 2);  // entries: make (ASCII, inline), orientation, x resolution pointer-free stand-in
    for (const auto [tag, type, value_of] :
         {std::array<std::uint32_t, 3>{0x010F, 2, 0x41424300u}, std::array<std::uint32_t, 3>{0x0112, 3, 0},
          std::array<std::uint32_t, 3>{0x0131, 2, 0x78797A00u}}) {
        put(tag, 2);
        put(type, 2);
        put(type == 2 ? 4 : 1, 4);
        if (tag == 0x0112) {
            put(static_cast<std::uint32_t>(value), 2);
            put(0, 2);
        } else {
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value_of >> shift));
        }
    }
    put(0, 4);  // no next IFD
    return out;
}

// One part of an ICC profile as an APP2 marker's data: signature, part number (from 1), number
// of parts, then the part's bytes. The first part begins with a profile header of 128 bytes
// whose data colour space (bytes 16 to 19) is `colour_space`: "RGB ", "CMYK", "GRAY"...
inline std::vector<std::uint8_t> IccPart(std::uint8_t number, std::uint8_t count,
                                         std::string_view colour_space = "RGB ")
{
    const std::string_view signature("ICC_PROFILE\0", 12);
    std::vector<std::uint8_t> data(signature.begin(), signature.end());
    data.push_back(number);
    data.push_back(count);
    std::vector<std::uint8_t> part(number == 1 ? 128 : 16, static_cast<std::uint8_t>(number));
    if (number == 1) std::copy(colour_space.begin(), colour_space.end(), part.begin() + 16);
    data.insert(data.end(), part.begin(), part.end());
    return data;
}

// A JPEG stream with APPn segments (code, data) put right after its first segment (SOI and,
// from libjpeg, the JFIF marker).
inline std::vector<std::uint8_t> WithMarkers(
    std::vector<std::uint8_t> jpeg, const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& markers)
{
    std::size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    std::vector<std::uint8_t> segments;
    for (const auto& [code, data] : markers) {
        const std::size_t length = data.size() + 2;
        segments.insert(segments.end(),
                        {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
        segments.insert(segments.end(), data.begin(), data.end());
    }
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
    return jpeg;
}

// Scan headers without data before the end-of-image marker: each one is a pass over the whole
// frame for libjpeg.
inline std::vector<std::uint8_t> WithEmptyScans(std::vector<std::uint8_t> jpeg, int count)
{
    const std::uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0};
    std::vector<std::uint8_t> scans;
    for (int i = 0; i < count; ++i) scans.insert(scans.end(), std::begin(scan), std::end(scan));
    jpeg.insert(jpeg.end() - 2, scans.begin(), scans.end());
    return jpeg;
}

inline int ScanCount(const std::vector<std::uint8_t>& jpeg)
{
    int count = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) count += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return count;
}

}  // namespace fixtures
