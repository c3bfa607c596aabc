// Building the mask and the picture from a source image: a pixel is in range when each of its
// red, green and blue lies within its channel's threshold of the central colour.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <cstdint>

struct CentralColour {
    std::int32_t red = 0, green = 0, blue = 0;  // any 32-bit value; not limited to 0..255
};

struct Thresholds {
    int red = 0, green = 0, blue = 0;  // 0..255
};

// The exact pixel rule, for one pixel.
bool InRange(TColor32 c, const CentralColour& centre, const Thresholds& thresholds);

// Sizes mask, then picture, to the source's size and fills them: in range, the mask is
// mask_white and the picture the source pixel; out of range, mask_black and the grey value.
// Only the resizing can raise (EOutOfMemory).
void BuildMaskAndPicture(const TBitmap32& source, const CentralColour& centre, const Thresholds& thresholds,
                         TBitmap32& mask, TBitmap32& picture);

// The scan alone, over `count` pixels of equal-sized buffers. Rows may be handed in bands.
void ScanPixels(const TColor32* source, std::size_t count, const CentralColour& centre, const Thresholds& thresholds,
                TColor32* mask, TColor32* picture);
