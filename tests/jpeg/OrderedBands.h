// The bands that an ordered decode hands on, gathered into one picture while checking that each
// comes in order, in the one room that the receiver gives.
#pragma once

#include "base/Sizes.h"
#include "jpeg/JpegImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

class OrderedBands {
public:
    // Stops after the band that reaches `stop_after` rows, if one is given.
    OrderedBands(std::int32_t width, std::int32_t height, std::int32_t stop_after = -1)
        : width_(width),
          stop_after_(stop_after),
          pixels_(sizes::pixels(height, width)),
          room_(sizes::pixels(band_rows, width))
    {
    }

    BandAt At()
    {
        return [this](std::int32_t) { return room_.data(); };
    }

    BandReady Receiver()
    {
        return [this](std::int32_t first, std::int32_t count, const TColor32* rows) {
            EXPECT_EQ(first, next_row_);
            EXPECT_EQ(rows, room_.data());
            next_row_ = first + count;
            std::copy_n(rows, sizes::pixels(count, width_),
                        pixels_.begin() + static_cast<std::ptrdiff_t>(first) * width_);
            return stop_after_ < 0 || next_row_ < stop_after_;
        };
    }

    std::int32_t NextRow() const { return next_row_; }
    const std::vector<TColor32>& Pixels() const { return pixels_; }

private:
    std::int32_t width_, stop_after_;
    std::vector<TColor32> pixels_, room_;
    std::int32_t next_row_ = 0;
};
