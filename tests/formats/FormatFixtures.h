// What the tests of the image readers share: decoding a file through OpenImage in bands,
// Netpbm files written and read (the reference decoders' output), and shell commands run in
// the test's scratch folder.
#pragma once

#include "base/Sizes.h"
#include "engine/pixels/Bitmap32.h"
#include "formats/ImageReader.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace formats_testing {

struct Decoded {
    ImageInfo info;
    std::vector<TColor32> pixels;  // rows top-down
};

inline constexpr std::uint64_t test_max_pixels = 1u << 24;

// Through bands of 7 rows, so that strips, tiles and rows meet band edges anywhere.
inline Decoded DecodeBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels = test_max_pixels)
{
    const std::unique_ptr<ImageReader> reader = OpenImage(ByteInput(bytes), ReadLimits::ForPixels(max_pixels));
    Decoded decoded{reader->Info(), {}};
    const auto width = static_cast<std::size_t>(decoded.info.width);
    decoded.pixels.resize(width * static_cast<std::size_t>(decoded.info.height));
    for (std::int32_t y = 0; y < decoded.info.height; y += 7)
        reader->ReadRows(y, std::min(y + 7, decoded.info.height), [&](std::int32_t row) {
            return decoded.pixels.data() + static_cast<std::size_t>(row) * width;
        });
    return decoded;
}

inline Decoded DecodeFile(const std::filesystem::path& path, std::uint64_t max_pixels = test_max_pixels)
{
    return DecodeBytes(TempFolder::Read(path), max_pixels);
}

// A PNM or PAM as the reference decoders write it: P4 (white 255, black 0), P5, P6 or P7
// (grey, grey and alpha, RGB, RGB and alpha), 8 or 16 bits, 16 bits rounded to 8 as the
// readers do. Without alpha, 255. Samples of fewer bits, stored shifted to the top of 16
// (heif-convert's), are rounded from their own number of levels.
inline Decoded ReadNetpbm(const std::filesystem::path& path, int sample_bits = 16)
{
    const std::vector<std::uint8_t> bytes = TempFolder::Read(path);
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 200)));
    std::string magic, word;
    int width = 0, height = 0, maximum = 0, depth = 0;
    header >> magic;
    if (magic == "P7") {
        while (header >> word && word != "ENDHDR") {
            if (word == "WIDTH") header >> width;
            if (word == "HEIGHT") header >> height;
            if (word == "DEPTH") header >> depth;
            if (word == "MAXVAL") header >> maximum;
        }
    } else if (magic == "P4") {
        header >> width >> height;
        maximum = depth = 1;
    } else {
        header >> width >> height >> maximum;
        depth = magic == "P6" ? 3 : 1;
    }
    const std::size_t sample_bytes = maximum > 255 ? 2 : 1;
    const std::size_t bitmap_row = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    Decoded decoded;
    decoded.info.width = width;
    decoded.info.height = height;
    decoded.info.has_alpha = depth == 2 || depth == 4;
    decoded.pixels.resize(sizes::pixels(height, width));
    const std::size_t data_bytes = maximum == 1
                                       ? bitmap_row * static_cast<std::size_t>(height)
                                       : decoded.pixels.size() * static_cast<std::size_t>(depth) * sample_bytes;
    EXPECT_GE(bytes.size(), start + data_bytes) << path;
    const auto sample = [&](std::size_t i) -> std::uint32_t {
        if (maximum == 1) {
            const std::size_t x = i % static_cast<std::size_t>(width), y = i / static_cast<std::size_t>(width);
            const std::size_t at = start + y * bitmap_row + x / 8;
            return at < bytes.size() && (bytes[at] >> (7 - x % 8) & 1) ? 0 : 255;
        }
        if (start + (i + 1) * sample_bytes > bytes.size()) return 0;
        const std::uint8_t* s = bytes.data() + start + i * sample_bytes;
        const std::uint32_t most = (1u << sample_bits) - 1, value = (s[0] << 8 | s[1]) >> (16 - sample_bits);
        return sample_bytes == 2 ? (value * 255u + most / 2) / most : s[0];
    };
    for (std::size_t p = 0; p < decoded.pixels.size(); ++p) {
        const std::size_t i = p * static_cast<std::size_t>(depth);
        const bool grey = depth < 3;
        const std::uint32_t r = sample(i), g = grey ? r : sample(i + 1), b = grey ? r : sample(i + 2);
        const std::uint32_t a = depth == 2 ? sample(i + 1) : depth == 4 ? sample(i + 3) : 255;
        decoded.pixels[p] = a << 24 | r << 16 | g << 8 | b;
    }
    return decoded;
}

// The pixels as a P7 file with alpha, or a P6 without, for the tools that make the files.
inline void WriteNetpbm(const TBitmap32& image, bool alpha, const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    if (alpha)
        out << "P7\nWIDTH " << image.Width() << "\nHEIGHT " << image.Height()
            << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        out << "P6\n" << image.Width() << " " << image.Height() << "\n255\n";
    for (std::size_t i = 0; i < image.PixelCount(); ++i) {
        const TColor32 c = image.Bits()[i];
        out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
        if (alpha) out.put(static_cast<char>(c >> 24));
    }
}

// How many pixels differ, and the first that does, for a message that shows where.
inline ::testing::AssertionResult SamePixels(const Decoded& ours, const Decoded& reference)
{
    if (ours.info.width != reference.info.width || ours.info.height != reference.info.height)
        return ::testing::AssertionFailure() << "size " << ours.info.width << " x " << ours.info.height << " against "
                                             << reference.info.width << " x " << reference.info.height;
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i)
        if (ours.pixels[i] != reference.pixels[i] && differing++ == 0) first = i;
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first << ": " << std::hex
                                         << ours.pixels[first] << " against " << reference.pixels[first];
}

// Runs a shell command in `folder`; fails the test when it fails.
inline void RunIn(const std::filesystem::path& folder, const std::string& command)
{
    const std::string line = "cd '" + folder.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

inline Decoded Opaque(Decoded decoded)
{
    for (TColor32& c : decoded.pixels) c |= 0xFF000000u;
    return decoded;
}

}  // namespace formats_testing
