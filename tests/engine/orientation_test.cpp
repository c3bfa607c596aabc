/*
 * Feeds a 3 x 2 image through PlaceUpright once per orientation, one stored row per call, and
 * compares the result with pixels written out by hand.
 */
#include "engine/pixels/Orientation.h"

#include <gtest/gtest.h>

#include <vector>

// The stored image   1 2 3   fed one row at a time, and where each EXIF orientation puts it.
//                    4 5 6
TEST(Orientation, EachOfTheEightValuesPutsThePixelsUpright)
{
    const TColor32 stored[] = {1, 2, 3, 4, 5, 6};
    const struct {
        int orientation;
        std::int32_t width, height;
        std::vector<TColor32> upright;
    } cases[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
        {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        ASSERT_EQ(UprightWidth(c.orientation, 3, 2), c.width);
        ASSERT_EQ(UprightHeight(c.orientation, 3, 2), c.height);
        TBitmap32 upright;
        upright.SetSize(c.width, c.height);
        // Each call passes its own row's pixels with that row's index, so the second starts at
        // stored + 3 with index 1. Under orientation 6 it fills the left column with 4, 5, 6,
        // beside the first call's 1, 2, 3.
        PlaceUpright(stored, 0, 1, 3, 2, c.orientation, upright);
        PlaceUpright(stored + 3, 1, 1, 3, 2, c.orientation, upright);
        EXPECT_EQ(std::vector<TColor32>(upright.Bits(), upright.Bits() + 6), c.upright);
    }
}
