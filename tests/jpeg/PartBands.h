// The bands that decodes in parts hand on, gathered into one picture while checking how they come:
// each row once, on a band's edge, in order within its part.
#pragma once

#include "base/Sizes.h"
#include "jpeg/JpegImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class PartBands {
public:
    PartBands(std::int32_t width, std::int32_t height, int parts)
        : width_(width),
          height_(height),
          pixels_(sizes::pixels(height, width)),
          next_row_(static_cast<std::size_t>(parts) + 1, -1)
    {
    }

    PartBandReady Receiver()
    {
        return [this](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
            const std::lock_guard guard(lock_);
            EXPECT_EQ(first % band_rows, 0);
            auto& expected = next_row_.at(static_cast<std::size_t>(part));
            if (expected >= 0) {
                EXPECT_EQ(first, expected) << "part " << part;
            }
            expected = first + count;
            for (std::int32_t y = first; y < first + count; ++y)
                EXPECT_TRUE(rows_seen_.insert(y).second) << "row " << y;
            std::copy_n(rows, sizes::pixels(count, width_),
                        pixels_.begin() + static_cast<std::ptrdiff_t>(first) * width_);
            return true;
        };
    }

    // The picture, once every row from the band that holds first_row on came; those above it left 0.
    std::vector<TColor32> Pixels(std::int32_t first_row) const
    {
        EXPECT_FALSE(rows_seen_.empty());
        if (rows_seen_.empty()) return pixels_;
        EXPECT_LE(*rows_seen_.begin(), first_row);
        EXPECT_EQ(*rows_seen_.begin() + static_cast<std::int32_t>(rows_seen_.size()), height_);
        return pixels_;
    }

private:
    std::int32_t width_, height_;
    std::vector<TColor32> pixels_;
    std::vector<std::int32_t> next_row_;
    std::set<std::int32_t> rows_seen_;
    std::mutex lock_;
};
