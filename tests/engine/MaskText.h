// Small masks written as text: '#' is white, '.' is black, one string per row.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <string>
#include <vector>

// The first row sets the width, so no later row may be shorter. Any character but '#' becomes
// black; no rows give an empty mask.
inline TBitmap32 MaskFromText(const std::vector<std::string>& rows)
{
    TBitmap32 mask;
    mask.SetSize(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) mask.WritePixel(x, y, rows[y][x] == '#' ? mask_white : mask_black);
    return mask;
}

// Values other than pure white and black, such as soft-edge weights, come out as '?', so they
// cannot pass for either in a comparison.
inline std::vector<std::string> TextFromMask(const TBitmap32& mask)
{
    std::vector<std::string> rows;
    for (int y = 0; y < mask.Height(); ++y) {
        std::string row;
        for (int x = 0; x < mask.Width(); ++x) {
            const TColor32 c = mask.ReadPixel(x, y);
            row += c == mask_white ? '#' : c == mask_black ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}
