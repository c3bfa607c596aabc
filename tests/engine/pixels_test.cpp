/*
 * Pins down the pixel arithmetic, the bitmap's storage rules and the overflow checks on sizes.
 * Colours are 32-bit words with alpha in the top byte, then red, green and blue, and the expected
 * values are mostly literals worked out by hand. The bitmap tests follow one object through
 * resizing, copying and a failed allocation, since each step depends on the state the last one
 * left. Some size cases depend on the width of std::size_t, so 32-bit and 64-bit builds check
 * different values.
 */
#include "base/Errors.h"
#include "base/Sizes.h"
#include "engine/pixels/Bitmap32.h"
#include "engine/pixels/Color32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

TEST(PixelFunctions, ComponentsIgnoreAlpha)
{
    const TColor32 c = 0x80123456u;
    EXPECT_EQ(RedOf32(c), 0x12);
    EXPECT_EQ(GreenOf32(c), 0x34);
    EXPECT_EQ(BlueOf32(c), 0x56);
}

// Level and alpha are both cut to their low byte, not clamped: 300 is 0x12C and gives 0x2C, -1
// gives 0xFF, and an alpha of 0x1FF gives 0xFF.
TEST(PixelFunctions, MakeGrey32UsesLowBitsOnly)
{
    EXPECT_EQ(MakeGrey32(255, 255), mask_white);
    EXPECT_EQ(MakeGrey32(0, 255), mask_black);
    EXPECT_EQ(MakeGrey32(128, 255), 0xFF808080u);
    EXPECT_EQ(MakeGrey32(300, 255), 0xFF2C2C2Cu);
    EXPECT_EQ(MakeGrey32(-1, 0x1FF), 0xFFFFFFFFu);
}

// Pure red, green and blue give 60, 173 and 20, which add up to 253, yet white must give 255.
// Cutting each channel's share to a whole number before adding would therefore fail on white.
TEST(PixelFunctions, Luma32)
{
    EXPECT_EQ(Luma32(0xFFFF0000u), 60);
    EXPECT_EQ(Luma32(0xFF00FF00u), 173);
    EXPECT_EQ(Luma32(0xFF0000FFu), 20);
    EXPECT_EQ(Luma32(0xFF808080u), 128);
    EXPECT_EQ(Luma32(0x00FFFFFFu), 255);
    EXPECT_EQ(Luma32(mask_black), 0);
}

TEST(PixelFunctions, GreyValueIsTheTruncatedMeanForEveryColour)
{
    // 10 + 10 + 11 is 31, a third of which is 10.33; 255 + 255 + 254 is 764, a third of which is
    // 254.67. The second must give 254, so rounding to nearest would fail.
    EXPECT_EQ(GreyValue(0xFF0A0A0Bu), MakeGrey32(10, 255));
    EXPECT_EQ(GreyValue(0x00FFFFFEu), MakeGrey32(254, 255));
    // Red and green take all 256 levels; blue goes in steps of 17, which still reaches both 0 and
    // 255.
    for (TColor32 r = 0; r < 256; ++r)
        for (TColor32 g = 0; g < 256; ++g)
            for (TColor32 b = 0; b < 256; b += 17) {
                const TColor32 c = (r << 16) | (g << 8) | b;
                ASSERT_EQ(GreyValue(c), MakeGrey32(static_cast<int>((r + g + b) / 3), 255)) << c;
            }
}

TEST(Bitmap, ElementRuleAndResizeKeepsPixelsOnlyAtTheSameSize)
{
    TBitmap32 bmp;
    EXPECT_TRUE(bmp.Empty());
    bmp.SetSize(3, 2);
    for (int i = 0; i < 6; ++i) bmp.Bits()[i] = static_cast<TColor32>(i);
    // Pixels lie row by row, so (1, 1) in a width of 3 is element 1 * 3 + 1 = 4.
    EXPECT_EQ(bmp.ReadPixel(1, 1), 4u);
    bmp.WritePixel(2, 0, 99);
    EXPECT_EQ(bmp.Bits()[2], 99u);
    bmp.SetSize(3, 2);
    EXPECT_EQ(bmp.ReadPixel(2, 0), 99u);
    // Still six pixels but another shape, so only the new sides are checked, not the contents.
    bmp.SetSize(2, 3);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 3);
    bmp.SetSize(0, 5);
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.Bits(), nullptr);
}

TEST(Bitmap, AssignCopiesAll32BitsAndNullEmpties)
{
    TBitmap32 a, b;
    a.SetSize(2, 2);
    // The alphas differ, 0x01, 0x00 and 0xFF, so a copy that forced or dropped alpha would show.
    a.WritePixel(0, 0, 0x01020304u);
    a.WritePixel(1, 0, 0x00FFFFFFu);
    a.WritePixel(0, 1, 0);
    a.WritePixel(1, 1, 0xFFFFFFFFu);
    b.Assign(&a);
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_NE(b.Bits(), a.Bits());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(b.ReadPixel(x, y), a.ReadPixel(x, y));
    b.Assign(nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

TEST(Bitmap, ImpossibleSizeRaisesAndLeavesTheBitmapEmpty)
{
    const auto huge = std::numeric_limits<std::int32_t>::max();
    std::vector<std::pair<std::int32_t, std::int32_t>> impossible{{huge, huge}};
    // In 32 bits these wrap to 0, 131073 and 2^31 - 1 pixels when multiplied in std::size_t.
    if constexpr (sizeof(std::size_t) == 4)
        impossible.insert(impossible.end(), {{65536, 65536}, {65537, 65537}, {huge, 1}});
    for (const auto& [width, height] : impossible) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        TBitmap32 bmp;
        // Starting from a valid size shows that a failed resize also gives up the old pixels and
        // sides.
        bmp.SetSize(4, 4);
        EXPECT_THROW(bmp.SetSize(width, height), EOutOfMemory);
        EXPECT_EQ(bmp.Width(), 0);
        EXPECT_EQ(bmp.Height(), 0);
        EXPECT_EQ(bmp.Bits(), nullptr);
        bmp.SetSize(4, 4);  // still usable afterwards
        EXPECT_EQ(bmp.Width(), 4);
    }
}

TEST(Sizes, ProductsBeyondTheAddressSpaceRaise)
{
    const std::uint64_t most = sizes::addressable;
    EXPECT_EQ(sizes::product(most, 1), most);
    // A zero factor makes the product 0, even though the other two alone would pass the limit.
    EXPECT_EQ(sizes::product(0, most, most), 0u);
    EXPECT_EQ(sizes::product(3, 5, 7), 105u);
    // The second row passes the limit by four at most, and the last multiplies to exactly 2^64,
    // which also wraps to 0.
    const std::uint64_t wrapping[][3] = {
        {most, 2, 1},
        {most / 4 + 1, 4, 1},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 1},  // 0 in 64 bits
        {std::uint64_t{1} << 21, std::uint64_t{1} << 21, std::uint64_t{1} << 22},
    };
    for (const auto& f : wrapping)
        EXPECT_THROW(sizes::product(f[0], f[1], f[2]), EOutOfMemory) << f[0] << " " << f[1] << " " << f[2];
    // Rows of a width: the products of two 32-bit sizes, which wrap in a 32-bit size_t.
    EXPECT_EQ(sizes::pixels(16, 3000), 48000u);
    EXPECT_EQ(sizes::pixels(0, std::numeric_limits<std::int32_t>::max()), 0u);
    // 70000 squared is 4,900,000,000, above 2^32 = 4,294,967,296 but well within 64 bits.
    if constexpr (sizeof(std::size_t) == 4) {
        EXPECT_THROW(sizes::pixels(70000, 70000), EOutOfMemory);
    } else {
        EXPECT_EQ(sizes::pixels(70000, 70000), 4900000000u);
    }
    EXPECT_THROW(sizes::pixels(-1, 10), EOutOfMemory);
    EXPECT_THROW(sizes::pixels(10, -1), EOutOfMemory);
    // The largest int passes and 2^31, one more, raises.
    EXPECT_EQ(sizes::to_int(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    EXPECT_THROW(sizes::to_int(std::uint64_t{1} << 31), EOutOfMemory);
}

TEST(Bitmap, FreedMemoryServesTheNextBitmapOfTheSameSize)
{
    const int side = 1024;  // 4 MiB: large enough to be kept
    const TColor32* first = nullptr;
    {
        // The inner scope destroys the first bitmap before the second asks for memory; were both
        // alive, they could not share an address.
        TBitmap32 bmp;
        bmp.SetSize(side, side);
        first = bmp.Bits();
    }
    TBitmap32 again;
    again.SetSize(side, side);
    EXPECT_EQ(again.Bits(), first);
}
