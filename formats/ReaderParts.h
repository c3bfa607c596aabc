// What the readers of the formats share. Internal to formats/.
#pragma once

#include "formats/ImageReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<ImageReader> OpenPng(ByteInput input, const ReadLimits& limits);
std::unique_ptr<ImageReader> OpenTiff(ByteInput input, const ReadLimits& limits);
std::unique_ptr<ImageReader> OpenWebp(ByteInput input, const ReadLimits& limits);
std::unique_ptr<ImageReader> OpenHeif(ByteInput input, const ReadLimits& limits, ImageFormat format);

// Raises EImageRead when the frame is empty or larger than the limit, before it is allocated.
void CheckFrame(const char* format, std::uint64_t width, std::uint64_t height, const ReadLimits& limits);

// An EXIF block as a JPEG's APP1 marker holds it: "Exif\0\0", then the TIFF structure.
std::vector<std::uint8_t> ExifWithHeader(std::span<const std::uint8_t> block);

// A 16-bit sample to 8 bits, rounded to the nearest.
constexpr std::uint32_t To8Bits(std::uint32_t v)
{
    return (v * 255u + 32767u) / 65535u;
}

constexpr TColor32 Argb(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A reader whose library decodes the whole image at once: it does so at the first rows asked
// for, into pixels held until the reader ends.
class WholeImageReader : public ImageReader {
protected:
    virtual void DecodeWhole(TColor32* pixels) = 0;

private:
    void DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at) final;
    std::vector<TColor32> pixels_;
};
