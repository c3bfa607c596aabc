// Soft edges and hue ranges on pixels whose weights are worked out by hand.
#include "engine/selection/Feather.h"
#include "engine/selection/HueRange.h"
#include "engine/selection/OneRange.h"
#include "tests/engine/ReferenceFeather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

// Each channel must lie in 0..255, as a larger value would spill into the channel above it.
TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Returns the weights that the scan wrote into the mask, and checks on the way that each mask
// pixel is an opaque grey and each picture pixel the blend for that weight. The checks are EXPECT
// because the fatal ASSERT forms need a function that returns void.
std::vector<int> WeightsOf(const std::vector<TColor32>& pixels, const OneRange& selection)
{
    std::vector<TColor32> mask(pixels.size()), picture(pixels.size());
    ScanOneRange(pixels.data(), pixels.size(), selection, mask.data(), picture.data());
    std::vector<int> weights;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int weight = BlueOf32(mask[i]);
        EXPECT_EQ(mask[i], MakeGrey32(weight, 255));
        EXPECT_EQ(picture[i], Blend(pixels[i], weight));
        weights.push_back(weight);
    }
    return weights;
}

}  // namespace

// 1 - e / (D + 1) in 255ths: with D = 3, 255 * 3/4 = 191.25, 255 * 2/4 = 127.5, 255 * 1/4 = 63.75.
TEST(Feather, WeightFallsInAStraightLineAndBlendsTowardsTheGreyValue)
{
    const double infinite = std::numeric_limits<double>::infinity();
    // Further cases by the same formula: excess 10.5 with feather 20 gives 255 * (1 - 10.5/21) =
    // 127.5, rounded up to 128; excess 255 with feather 255 gives 255/256, rounded to 1. With
    // feather 0 an excess of 1 already gives 0.
    const struct {
        double excess;
        int feather, weight;
    } cases[] = {{0, 3, 255}, {1, 3, 191}, {2, 3, 128},   {3, 3, 64},      {4, 3, 0},
                 {0, 0, 255}, {1, 0, 0},   {255, 255, 1}, {10.5, 20, 128}, {infinite, 255, 0}};
    for (const auto& c : cases) EXPECT_EQ(WeightOf(c.excess, c.feather), c.weight) << c.excess << " " << c.feather;

    // Grey level (200 + 100 + 30) / 3 = 110; at 128: (110 * 127 + 200 * 128 + 127) / 255 = 155, ...
    EXPECT_EQ(Blend(Rgb(200, 100, 30), 128), Rgb(155, 105, 70));
    // At either end one term of the sum vanishes and the added 127 is lost in the division, so
    // weight 255 returns the pixel and weight 0 its grey level exactly.
    EXPECT_EQ(Blend(Rgb(200, 100, 30), 255), Rgb(200, 100, 30));
    EXPECT_EQ(Blend(Rgb(200, 100, 30), 0), Rgb(110, 110, 110));
}

TEST(Feather, TheBoxWeighsEachPixelByItsLargestChannelExcess)
{
    OneRange selection;
    selection.centre = {100, 100, 100};
    selection.thresholds = {10, 20, 30};
    selection.feather = 3;
    // The first pixel lies on all three limits and has excess 0. In (112, 121, 131) the channels
    // exceed by 2, 1 and 1, and the largest, 2, gives 128; the excesses are not added up. The last
    // pixel is 11 below the centre in red, so 1 past the threshold of 10.
    EXPECT_EQ(WeightsOf({Rgb(110, 80, 70), Rgb(111, 100, 100), Rgb(100, 122, 100), Rgb(100, 100, 133),
                         Rgb(100, 100, 134), Rgb(112, 121, 131), Rgb(89, 100, 100)},
                        selection),
              (std::vector<int>{255, 191, 128, 64, 0, 128, 191}));

    // A central colour far outside 0..255 leaves every pixel beyond any feather.
    selection.centre = {-5000, 100, 100};
    // Red 0 is 5000 from the centre, an excess of 4990, while even the widest feather reaches zero
    // at 256.
    selection.feather = 255;
    EXPECT_EQ(WeightsOf({Rgb(0, 100, 100), Rgb(255, 100, 100)}, selection), (std::vector<int>{0, 0}));
}

// The fast scans against the rule written plainly, pixel by pixel, on random colours.
TEST(Feather, ScansMatchTheWeightOfEachPixelsExcess)
{
    std::mt19937 random(5);
    // 4099 is 4096 + 3, so a scan that takes 4, 8 or 16 pixels at a time ends on a partial group.
    std::vector<TColor32> pixels(4099);
    for (TColor32& c : pixels) c = 0xFF000000u | (random() & 0xFFFFFFu);
    // Random colours are seldom grey, so the first 64 pixels are made greys from 0 to 252, which
    // have no hue.
    for (int i = 0; i < 64; ++i) pixels[static_cast<std::size_t>(i)] = MakeGrey32(i * 4, 255);
    // A channel minus this centre does not fit in 32 bits, so the case shows up a scan that
    // subtracts at that width.
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const struct {
        CentralColour centre;
        Thresholds thresholds;
        // Empty for the box cases; the hue cases leave the centre and thresholds at their
        // defaults.
        std::optional<HueRange> hue;
        int feather;
    } cases[] = {
        {{128, 64, 200}, {60, 90, 120}, {}, 1}, {{128, 64, 200}, {30, 30, 30}, {}, 20},
        {{0, 255, 90}, {0, 0, 0}, {}, 255},     {{lowest, 300, -40}, {255, 255, 255}, {}, 255},
        {{}, {}, HueRange{20, 15, 20}, 0},      {{}, {}, HueRange{350, 30, 0}, 0},
        {{}, {}, HueRange{200, 0, 100}, 0},     {{}, {}, HueRange{20, 15, 20}, 20},
        {{}, {}, HueRange{0, 180, 0}, 0},
    };
    for (const auto& c : cases) {
        OneRange selection;
        selection.centre = c.centre;
        selection.thresholds = c.thresholds;
        selection.hue = c.hue;
        selection.feather = c.feather;
        // This also checks the picture of every pixel, so the loop below needs to compare only the
        // weights.
        const std::vector<int> weights = WeightsOf(pixels, selection);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(weights[i], WeightOf(Excess(pixels[i], selection), c.feather)) << std::hex << pixels[i];
    }
}

TEST(Feather, WithoutFeatherTheScanIsGosOwn)
{
    std::mt19937 random(3);
    std::vector<TColor32> pixels(999);
    for (TColor32& c : pixels) c = 0xFF000000u | (random() & 0xFFFFFFu);
    OneRange selection;
    selection.centre = {128, 64, 200};
    selection.thresholds = {60, 90, 120};
    std::vector<TColor32> mask(pixels.size()), picture(pixels.size()), go_mask(pixels.size()),
        go_picture(pixels.size());
    ScanOneRange(pixels.data(), pixels.size(), selection, mask.data(), picture.data());
    // Writes to buffers of its own, so that both mask and picture can be compared pixel for pixel
    // with those of ScanOneRange.
    ScanPixels(pixels.data(), pixels.size(), selection.centre, selection.thresholds, go_mask.data(), go_picture.data());
    EXPECT_EQ(mask, go_mask);
    EXPECT_EQ(picture, go_picture);
}

TEST(HueRange, HueAndSaturationOfKnownColours)
{
    // HueOf returns an optional, and an empty one equals no number, so these lines also check that
    // a hue exists.
    EXPECT_EQ(HueOf(Rgb(255, 0, 0)), 0.0);
    EXPECT_EQ(HueOf(Rgb(0, 200, 0)), 120.0);
    EXPECT_EQ(HueOf(Rgb(0, 0, 9)), 240.0);
    EXPECT_EQ(HueOf(Rgb(200, 100, 0)), 30.0);
    // Red is largest and blue exceeds green, so the hue falls 30.1 degrees below 0 and wraps to
    // 329.9. The value is not exact in binary, hence the comparison with a small tolerance.
    EXPECT_DOUBLE_EQ(*HueOf(Rgb(255, 0, 128)), 360.0 - 60.0 * 128 / 255);
    EXPECT_FALSE(HueOf(Rgb(77, 77, 77)));
    EXPECT_EQ(SaturationOf(Rgb(200, 100, 100)), 50.0);
    // Saturation is the spread of the channels over the largest one; black would divide by zero
    // and has to give 0.
    EXPECT_EQ(SaturationOf(Rgb(0, 0, 0)), 0.0);
    // The short way round, through 0, and not the 340 degrees of plain subtraction.
    EXPECT_EQ(HueDistance(350, 10), 20.0);
}

TEST(HueRange, EdgesAreInclusiveAndTheRangeWrapsAt360)
{
    const struct {
        TColor32 c;
        HueRange range;
        bool in;
    } cases[] = {
        {Rgb(200, 100, 0), {0, 30, 0}, true},                                               // hue exactly 30
        {Rgb(200, 100, 0), {0, 29, 0}, false},    {Rgb(255, 0, 0), {350, 15, 0}, true},     // round past 360
        {Rgb(255, 0, 128), {20, 15, 0}, false},                                             // 329.9 is 50.1 from 20
        {Rgb(255, 0, 128), {20, 51, 0}, true},    {Rgb(200, 100, 100), {0, 10, 50}, true},  // saturation exactly 50 %
        {Rgb(200, 101, 101), {0, 10, 50}, false},                                           // 49.5 %
        {Rgb(128, 128, 128), {0, 180, 0}, false},  // a grey, even with no limits at all
        {Rgb(0, 0, 0), {0, 180, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InHueRange(c.c, c.range), c.in) << std::hex << c.c;
        // Ties the two functions together: the excess is zero exactly when the colour is in range.
        // Hue 30 against 0 +- 29 is out, so its excess must not be zero.
        EXPECT_EQ(HueExcess(c.c, c.range) == 0, c.in) << std::hex << c.c;
    }
}

// Hue 30 against 0 +- 20 is 10 degrees out; (200, 150, 150) has 25 % against 40: 15 points.
TEST(HueRange, FeatherWeighsTheLargerOfHueAndSaturationShortfall)
{
    OneRange selection;
    selection.hue = HueRange{0, 20, 40};
    selection.feather = 20;
    // Excess 10 gives 255 * (1 - 10/21) = 133.6, rounded to 134, and 15 gives 255 * 6/21 = 72.9,
    // rounded to 73. The grey has no hue and gets 0 whatever the feather; blue is 120 degrees
    // away, 100 past the limit.
    EXPECT_EQ(
        WeightsOf({Rgb(200, 100, 0), Rgb(200, 150, 150), Rgb(255, 0, 0), Rgb(90, 90, 90), Rgb(0, 0, 255)}, selection),
        (std::vector<int>{134, 73, 255, 0, 0}));
    // Without a feather the same 10 degrees drop from 134 to 0.
    selection.feather = 0;
    EXPECT_EQ(WeightsOf({Rgb(200, 100, 0), Rgb(255, 0, 0)}, selection), (std::vector<int>{0, 255}));
}

// Centre 100 and thresholds 0, feather 3: K kept, S a speck that the clean-up removed (in
// range, black in the mask), 1 and 2 soft-edge pixels of that excess, 9 beyond the feather.
//   K K 1 2 9 1      255 255 191 128 0 0    the last 1 touches only 9s
//   9 9 9 9 9 9  ->    0   0   0   0 0 0
//   S 1 9 9 9 9        0   0   0   0 0 0    the 1 touches only the speck
TEST(Feather, AfterTheCleanUpOnlyTheKeptRegionGetsASoftEdge)
{
    // The A is the last 1 of the drawing, under a letter of its own; it too has excess 1.
    const char* rows[] = {"KK129A", "999999", "S19999"};
    TBitmap32 source, mask, picture;
    source.SetSize(6, 3);
    mask.SetSize(6, 3);
    picture.SetSize(6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const char kind = rows[y][x];
            // K and S both have excess 0, so only the mask tells the kept region from the speck.
            const int excess = kind == 'K' || kind == 'S' ? 0 : kind == 'A' ? 1 : kind - '0';
            // Only red departs from the centre, so with thresholds of 0 the pixel's excess is the
            // number in the drawing.
            source.WritePixel(x, y, Rgb(100 + excess, 100, 100));
            mask.WritePixel(x, y, kind == 'K' ? mask_white : mask_black);
        }
    OneRange selection;
    selection.centre = {100, 100, 100};
    selection.thresholds = {0, 0, 0};
    selection.feather = 3;
    // The mask goes in as the kept region and comes out holding the weights, so it must be filled
    // before this call.
    reference::FeatherKeptRegion(source, selection, mask, picture);
    // The 2 touches no K, only the 1 beside it, and still gets 128: the edge spreads through soft
    // pixels. The speck gets 0 although its colour is in range.
    const int expected[3][6] = {{255, 255, 191, 128, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(mask.ReadPixel(x, y), MaskOfWeight(expected[y][x])) << x << "," << y;
            EXPECT_EQ(picture.ReadPixel(x, y), Blend(source.ReadPixel(x, y), expected[y][x])) << x << "," << y;
        }
}
