// Output files of the tool, encoded row by row: JPEG as the program saves it, or lossless PNG
// (8-bit RGB for a picture, 8-bit grey for a mask: 255 in range, 0 out).
#pragma once

#include "Bitmap32.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class RowEncoder {
public:
    virtual ~RowEncoder() = default;
    // `count` rows of the image's width, one after the other in memory, top row first.
    virtual void WriteRows(const TColor32* rows, std::int32_t count) = 0;
    // The whole file, once every row went in.
    virtual std::vector<std::uint8_t> Finish() = 0;
};

enum class ImageKind { picture, mask };

// The encoder that the file name's extension asks for (.jpg and .jpeg, else PNG). Raises
// ENothingToSave for an empty image.
std::unique_ptr<RowEncoder> MakeEncoder(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
                                        ImageKind kind);

// The whole file for a whole image.
std::vector<std::uint8_t> Encode(const std::filesystem::path& file, const TBitmap32& image, ImageKind kind);
