#include "base/Errors.h"
#include "base/Sizes.h"
#include "engine/pixels/RgbImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// Rows stored in bands of any height come back with every colour bit and alpha 255, whatever
// the alpha that went in; widths round the four and eight pixels packed at a time, the lowest
// band stored first, so that writing past a band's end would show.
TEST(RgbImage, GivesBackTheColoursOfEveryRowOpaque)
{
    std::mt19937 random(5);
    for (const std::int32_t width : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 17, 64}) {
        SCOPED_TRACE(width);
        const std::int32_t height = 11;
        std::vector<TColor32> pixels(sizes::pixels(height, width));
        for (TColor32& pixel : pixels) pixel = static_cast<TColor32>(random());
        RgbImage image(width, height);
        // Bands of 1 to 4 rows, the lowest stored first.
        for (std::int32_t end = height; end > 0;) {
            const std::int32_t first = std::max(0, end - 1 - end % 4);
            image.StoreRows(first, end - first, pixels.data() + sizes::pixels(first, width));
            end = first;
        }
        std::vector<TColor32> back(pixels.size(), 0);
        image.LoadRows(0, height, back.data());
        for (TColor32& pixel : pixels) pixel |= 0xFF000000u;
        EXPECT_EQ(back, pixels);
        std::vector<TColor32> row(static_cast<std::size_t>(width));
        image.LoadRows(height - 1, 1, row.data());
        EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.end() - width));
    }
}

TEST(RgbImage, ASizeBeyondTheAddressSpaceIsOutOfMemory)
{
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(RgbImage(most, most), EOutOfMemory);
    const RgbImage empty(-5, 3);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 3);
}
