// What every output format of the tool offers: rows of pixels in, encoded bytes out to a sink
// as they are made. One module per format (JPEG in ImageFileWriter.cpp, PNG in PngEncoder.cpp).
#pragma once

#include "engine/pixels/Color32.h"
#include "jpeg/JpegEncoder.h"  // ByteSink

#include <cstdint>

// What the pixels stand for: a picture keeps its colours, a mask is written as its grey level.
// A hard mask holds only mask_white and mask_black, which a format may store in fewer bits. A
// picture with alpha keeps it where the format can (PNG, WebP).
enum class ImageKind { picture, mask, hard_mask, picture_with_alpha };

class RowEncoder {
public:
    virtual ~RowEncoder() = default;
    // `count` rows of the image's width, one after the other in memory, top row first.
    virtual void WriteRows(const TColor32* rows, std::int32_t count) = 0;
    // Once every row went in: the rest of the stream.
    virtual void Finish() = 0;
};
