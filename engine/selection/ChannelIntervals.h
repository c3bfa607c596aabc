// The test at the heart of the colour box: does each of a pixel's red, green and blue lie
// within a window of levels of its own? Written for many pixels at once.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>
#include <cstdint>

struct ChannelIntervals {
    // Red, green and blue, each a window [low, high] of levels; low above high holds none.
    int low[3] = {0, 0, 0};
    int high[3] = {255, 255, 255};

    bool Holds(TColor32 c) const
    {
        const int levels[3] = {RedOf32(c), GreenOf32(c), BlueOf32(c)};
        for (int i = 0; i < 3; ++i)
            if (levels[i] < low[i] || levels[i] > high[i]) return false;
        return true;
    }
};

// 255 for each pixel that the windows hold, 0 for each other.
void IntervalFlags(const TColor32* source, std::size_t count, const ChannelIntervals& windows, std::uint8_t* flags);
