// Ranges taken from an area: the median colour and thresholds that leave out 2 % on each side.
#include "engine/selection/AreaSample.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

// 100 pixels: red 0..99 in turn; green 50 but for two outliers at 0 and 255; blue 10 but
// for three at 200. The median is the 50th value (the lower middle); the 2nd and 98th
// percentiles are the 2nd and 98th values.
TEST(AreaSample, MedianAndThresholdsLeaveOutTwoPerCentEachSide)
{
    std::vector<TColor32> pixels;
    for (int i = 0; i < 100; ++i) pixels.push_back(Rgb(i, i == 0 ? 0 : i == 1 ? 255 : 50, i < 3 ? 200 : 10));
    std::shuffle(pixels.begin(), pixels.end(), std::mt19937(4));
    const CentralColour median = MedianColour(pixels);
    EXPECT_EQ(median.red, 49);
    EXPECT_EQ(median.green, 50);
    EXPECT_EQ(median.blue, 10);
    const ColourBox box = SampledBox(pixels);
    EXPECT_EQ(box.centre.red, 49);
    EXPECT_EQ(box.thresholds.red, 48);    // 98th value 97, 2nd value 1: 48 either way
    EXPECT_EQ(box.thresholds.green, 0);   // the two outliers are the 2 %
    EXPECT_EQ(box.thresholds.blue, 190);  // three at 200: the 98th value is 200
}

TEST(AreaSample, PerceptualRangeCoversTheSpreadRoundTheLabMedian)
{
    std::vector<TColor32> pixels;
    std::mt19937 random(8);
    for (int i = 0; i < 1000; ++i)
        pixels.push_back(Rgb(180 + static_cast<int>(random() % 21), 90 + static_cast<int>(random() % 11), 40));
    const PerceptualRange range = SampledPerceptualRange(pixels);
    const LabColour centre = LabOf(Rgb(range.centre.red, range.centre.green, range.centre.blue));
    std::size_t within = 0;
    for (const TColor32 c : pixels) within += DeltaE2000(centre, LabOf(c)) <= range.limit;
    EXPECT_GE(within, 980u);
    EXPECT_LT(within, 1000u);
    EXPECT_NEAR(range.centre.red, 190, 2);
    EXPECT_NEAR(range.centre.green, 95, 2);
    EXPECT_EQ(range.centre.blue, 40);
    // One colour: the colour itself and a limit of 0.
    const PerceptualRange one = SampledPerceptualRange(std::vector<TColor32>(9, Rgb(12, 34, 56)));
    EXPECT_EQ(one.centre.red, 12);
    EXPECT_EQ(one.centre.green, 34);
    EXPECT_EQ(one.centre.blue, 56);
    EXPECT_EQ(one.limit, 0);
}

// Rows arrive in bands; only the area's pixels are kept, row after row.
TEST(AreaSample, GathersTheAreaFromBandsOfRows)
{
    const std::int32_t width = 7, height = 9;
    std::vector<TColor32> image(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = Rgb(static_cast<int>(i), 0, 0);
    AreaPixels area({2, 3, 4, 6});
    for (std::int32_t first = 0; first < height; first += 4)
        area.AddRows(first, std::min(4, height - first), width, image.data() + first * width);
    ASSERT_TRUE(area.Complete());
    std::vector<TColor32> expected;
    for (int y = 3; y <= 6; ++y)
        for (int x = 2; x <= 4; ++x) expected.push_back(Rgb(y * width + x, 0, 0));
    EXPECT_EQ(area.Pixels(), expected);
}
