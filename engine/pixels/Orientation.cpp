#include "engine/pixels/Orientation.h"

std::int32_t UprightWidth(int orientation, std::int32_t width, std::int32_t height)
{
    return orientation >= 5 ? height : width;
}

std::int32_t UprightHeight(int orientation, std::int32_t width, std::int32_t height)
{
    return orientation >= 5 ? width : height;
}

void PlaceUpright(const TColor32* rows, std::int32_t first_row, std::int32_t count, std::int32_t width,
                  std::int32_t height, int orientation, TBitmap32& upright)
{
    // Stored pixel (x, y) goes to upright (ux, uy), each a line in x and y; in memory that is
    // origin + x * step_x + y * step_y.
    const std::ptrdiff_t w = width, h = height, row = upright.Width();
    std::ptrdiff_t origin = 0, step_x = 1, step_y = row;
    switch (orientation) {
    case 2:
        origin = w - 1, step_x = -1, step_y = row;
        break;  // (w-1-x, y)
    case 3:
        origin = (h - 1) * row + w - 1, step_x = -1, step_y = -row;
        break;  // (w-1-x, h-1-y)
    case 4:
        origin = (h - 1) * row, step_x = 1, step_y = -row;
        break;  // (x, h-1-y)
    case 5:
        origin = 0, step_x = row, step_y = 1;
        break;  // (y, x)
    case 6:
        origin = h - 1, step_x = row, step_y = -1;
        break;  // (h-1-y, x)
    case 7:
        origin = (w - 1) * row + h - 1, step_x = -row, step_y = -1;
        break;  // (h-1-y, w-1-x)
    case 8:
        origin = (w - 1) * row, step_x = -row, step_y = 1;
        break;  // (y, w-1-x)
    default:
        break;  // (x, y)
    }
    TColor32* out = upright.Bits();
    const std::ptrdiff_t start = origin + first_row * step_y;
    if (orientation < 5) {
        for (std::ptrdiff_t i = 0; i < count; ++i)
            for (std::ptrdiff_t x = 0; x < w; ++x) out[start + i * step_y + x * step_x] = rows[i * w + x];
        return;
    }
    // A stored row becomes a column: column by column, the band's rows fill a short run of
    // one upright row, so each upright row is visited once per band rather than once per pixel.
    for (std::ptrdiff_t x = 0; x < w; ++x)
        for (std::ptrdiff_t i = 0; i < count; ++i) out[start + i * step_y + x * step_x] = rows[i * w + x];
}
