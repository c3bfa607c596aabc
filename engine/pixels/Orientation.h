// Turning a stored image upright as its EXIF orientation (1..8) says, while it is decoded.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <cstdint>

// The upright size: width and height trade places for orientations 5 to 8.
std::int32_t UprightWidth(int orientation, std::int32_t width, std::int32_t height);
std::int32_t UprightHeight(int orientation, std::int32_t width, std::int32_t height);

// Puts rows [first_row, first_row + count) of a stored width x height image where they belong
// in `upright`, which has the upright size:
//   1 as stored             2 mirrored left to right    3 turned 180 degrees
//   4 mirrored top to bottom 5 mirrored along the main diagonal
//   6 turned 90 degrees clockwise   7 mirrored along the other diagonal
//   8 turned 90 degrees anticlockwise
void PlaceUpright(const TColor32* rows, std::int32_t first_row, std::int32_t count, std::int32_t width,
                  std::int32_t height, int orientation, TBitmap32& upright);
