// The mask clean-up done the plain way: sweeps over the interior, top to bottom and left to
// right, changing pixels in place, until a sweep changes nothing. Slow on purpose; the fast
// clean-up must give exactly its result. Used by the tests and benchmarks only.
#pragma once

#include "engine/pixels/Bitmap32.h"

namespace reference {

inline int NeighbourSum(const TBitmap32& mask, int x, int y)
{
    return Luma32(mask.ReadPixel(x - 1, y - 1)) + Luma32(mask.ReadPixel(x, y - 1)) +
           Luma32(mask.ReadPixel(x + 1, y - 1)) + Luma32(mask.ReadPixel(x - 1, y)) + Luma32(mask.ReadPixel(x + 1, y)) +
           Luma32(mask.ReadPixel(x - 1, y + 1)) + Luma32(mask.ReadPixel(x, y + 1)) +
           Luma32(mask.ReadPixel(x + 1, y + 1));
}

// One sweep of the removal pass; returns the number of pixels changed.
inline long RemovalSweep(TBitmap32& mask)
{
    long changes = 0;
    for (int y = 1; y <= mask.Height() - 2; ++y)
        for (int x = 1; x <= mask.Width() - 2; ++x)
            if (mask.ReadPixel(x, y) != mask_black && NeighbourSum(mask, x, y) < 765) {
                mask.WritePixel(x, y, mask_black);
                ++changes;
            }
    return changes;
}

inline long FillingSweep(TBitmap32& mask)
{
    long changes = 0;
    for (int y = 1; y <= mask.Height() - 2; ++y)
        for (int x = 1; x <= mask.Width() - 2; ++x)
            if (mask.ReadPixel(x, y) == mask_black && NeighbourSum(mask, x, y) > 1020) {
                mask.WritePixel(x, y, mask_white);
                ++changes;
            }
    return changes;
}

// Both passes; returns the number of sweeps made.
inline long Clean(TBitmap32& mask)
{
    long sweeps = 1;
    while (RemovalSweep(mask) != 0) ++sweeps;
    ++sweeps;
    while (FillingSweep(mask) != 0) ++sweeps;
    return sweeps;
}

}  // namespace reference
