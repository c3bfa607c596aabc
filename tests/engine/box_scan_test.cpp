/*
 * Tests the box scan against its rule written out separately: a pixel is kept when every channel
 * lies within its threshold of the central colour. Kept pixels must be white in the mask and
 * unchanged in the picture, the others black in the mask and grey in the picture. Random images
 * come from fixed seeds, so a failure can be repeated.
 */
#include "engine/selection/BoxScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

// Each channel must be 0 to 255; a larger value would spill into its neighbour's bits.
TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

TBitmap32 RandomImage(int width, int height, unsigned seed)
{
    TBitmap32 bmp;
    bmp.SetSize(width, height);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < bmp.PixelCount(); ++i) bmp.Bits()[i] = 0xFF000000u | (random() & 0xFFFFFFu);
    return bmp;
}

// The rule as written: exact absolute differences of the integers.
bool Expected(TColor32 c, const CentralColour& cc, const Thresholds& t)
{
    // 64 bits are needed: 255 minus the lowest 32-bit centre is 2147483903, too large for 32.
    const auto within = [](std::int64_t v, std::int64_t centre, std::int64_t limit) {
        return (v > centre ? v - centre : centre - v) <= limit;
    };
    return within(RedOf32(c), cc.red, t.red) && within(GreenOf32(c), cc.green, t.green) &&
           within(BlueOf32(c), cc.blue, t.blue);
}

}  // namespace

TEST(BoxScan, ThresholdBoundsAreInclusive)
{
    const CentralColour centre{100, 0, 0};
    const Thresholds t{40, 0, 0};
    EXPECT_TRUE(InRange(Rgb(60, 0, 0), centre, t));
    EXPECT_TRUE(InRange(Rgb(140, 0, 0), centre, t));
    EXPECT_FALSE(InRange(Rgb(59, 0, 0), centre, t));
    EXPECT_FALSE(InRange(Rgb(141, 0, 0), centre, t));
    EXPECT_FALSE(InRange(Rgb(100, 1, 0), centre, t));
}

// Every scan result is checked against the rule, pixel by pixel, over central colours across
// the whole 32-bit range and thresholds from 0 to 255.
TEST(BoxScan, ScanMatchesTheRuleForEveryKindOfCentralColour)
{
    // Centres outside 0 to 255 can still keep pixels: -20 with threshold 30 keeps red 0 to 10, and
    // -255 with 255 keeps only red 0. A centre of 300 with 40 starts at 260 and keeps none.
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const struct {
        CentralColour centre;
        Thresholds thresholds;
    } cases[] = {
        {{0, 0, 0}, {40, 40, 40}},          {{128, 64, 200}, {0, 0, 0}},       {{128, 64, 200}, {255, 255, 255}},
        {{300, 10, 10}, {40, 255, 255}},    {{-20, 128, 128}, {30, 100, 100}}, {{lowest, 0, 0}, {255, 255, 255}},
        {{0, highest, 0}, {255, 255, 255}}, {{255, 255, 255}, {1, 2, 3}},      {{-255, 510, 0}, {255, 255, 0}},
    };
    const TBitmap32 source = RandomImage(257, 131, 7);
    // Reused for all cases, so a pixel left over from the case before would show up as a mismatch.
    TBitmap32 mask, picture;
    for (const auto& c : cases) {
        BuildMaskAndPicture(source, c.centre, c.thresholds, mask, picture);
        ASSERT_EQ(mask.Width(), 257);
        ASSERT_EQ(picture.Height(), 131);
        for (std::size_t i = 0; i < source.PixelCount(); ++i) {
            const TColor32 px = source.Bits()[i];
            const bool in = Expected(px, c.centre, c.thresholds);
            ASSERT_EQ(mask.Bits()[i], in ? mask_white : mask_black) << i;
            ASSERT_EQ(picture.Bits()[i], in ? px : GreyValue(px)) << i;
        }
    }
}

TEST(BoxScan, FullThresholdsKeepTheSourceAndFarCentresKeepNothing)
{
    const TBitmap32 source = RandomImage(40, 30, 3);
    TBitmap32 mask, picture;
    BuildMaskAndPicture(source, {12, 250, 0}, {255, 255, 255}, mask, picture);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) {
        ASSERT_EQ(mask.Bits()[i], mask_white);
        ASSERT_EQ(picture.Bits()[i], source.Bits()[i]);
    }
    BuildMaskAndPicture(source, {300, 0, 0}, {40, 255, 255}, mask, picture);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) ASSERT_EQ(mask.Bits()[i], mask_black);
}

// Only black is in range here. The mean is cut, not rounded: 300 / 3 = 100 is 0x64, and 764 / 3 =
// 254.67 becomes 254, 0xFE.
TEST(BoxScan, OutOfRangePixelsBecomeOpaqueGreyOfTheMean)
{
    TBitmap32 source, mask, picture;
    source.SetSize(2, 1);
    source.WritePixel(0, 0, Rgb(200, 100, 0));
    source.WritePixel(1, 0, Rgb(255, 255, 254));
    BuildMaskAndPicture(source, {0, 0, 0}, {0, 0, 0}, mask, picture);
    EXPECT_EQ(picture.ReadPixel(0, 0), 0xFF646464u);
    EXPECT_EQ(picture.ReadPixel(1, 0), 0xFFFEFEFEu);
}

TEST(BoxScan, EmptySourceGivesEmptyMaskAndPicture)
{
    TBitmap32 source, mask, picture;
    // Both start with a size, so that being empty afterwards must be the scan's doing.
    mask.SetSize(5, 5);
    picture.SetSize(5, 5);
    BuildMaskAndPicture(source, {}, {40, 40, 40}, mask, picture);
    EXPECT_TRUE(mask.Empty());
    EXPECT_TRUE(picture.Empty());
}
