// Words drawn on an image in a tiny built-in font, to say which half of a preview is which.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <cstdint>
#include <string_view>

// `text` (capitals A to Z and spaces; other characters are left blank) in white on a black box
// at the top left of the part of `image` from column `left`, `width` wide and `height` high.
// Drawn only where the box takes at most a quarter of the part's width and height, so that a
// small preview stays all picture; letters grow with the part.
void DrawLabel(TBitmap32& image, std::int32_t left, std::int32_t width, std::int32_t height, std::string_view text);
