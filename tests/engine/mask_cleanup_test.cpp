#include "engine/ColourRange.h"
#include "engine/MaskCleanup.h"
#include "tests/engine/MaskText.h"
#include "tests/engine/ReferenceSweeps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Rows = std::vector<std::string>;

namespace {

Rows Cleaned(const Rows& rows)
{
    TBitmap32 mask = MaskFromText(rows);
    CleanMask(mask);
    return TextFromMask(mask);
}

Rows CleanedByReference(const Rows& rows)
{
    TBitmap32 mask = MaskFromText(rows);
    reference::Clean(mask);
    return TextFromMask(mask);
}

TBitmap32 RandomMask(int width, int height, double white_share, unsigned seed)
{
    TBitmap32 mask;
    mask.SetSize(width, height);
    std::mt19937 random(seed);
    std::bernoulli_distribution white(white_share);
    for (std::size_t i = 0; i < mask.PixelCount(); ++i) mask.Bits()[i] = white(random) ? mask_white : mask_black;
    return mask;
}

bool SameMask(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (std::size_t i = 0; i < a.PixelCount(); ++i)
        if (a.Bits()[i] != b.Bits()[i]) return false;
    return true;
}

}  // namespace

TEST(MaskCleanup, SmallShapes)
{
    const struct {
        const char* name;
        Rows before, after;
    } cases[] = {
        {"lone white pixel goes",
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"lone black pixel fills",
         {"#####", "#####", "##.##", "#####", "#####"},
         {"#####", "#####", "#####", "#####", "#####"}},
        {"2x2 block stays",
         {"......", "......", "..##..", "..##..", "......", "......"},
         {"......", "......", "..##..", "..##..", "......", "......"}},
        {"plus sign stays",
         {".....", "..#..", ".###.", "..#..", "....."},
         {".....", "..#..", ".###.", "..#..", "....."}},
        {"vertical line of three goes",
         {".....", "..#..", "..#..", "..#..", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"middle row keeps its border ends", {".......", "#######", "......."}, {".......", "#.....#", "......."}},
        {"two stacked holes fill",
         {"#####", "#####", "##.##", "##.##", "#####", "#####"},
         {"#####", "#####", "#####", "#####", "#####", "#####"}},
        {"checkerboard stays",
         {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"},
         {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}},
        {"isolated border pixels stay",
         {"#...#", ".....", ".....", ".....", "#...#"},
         {"#...#", ".....", ".....", ".....", "#...#"}},
        {"black border pixel in white stays black", {"##.##", "#####", "#####"}, {"##.##", "#####", "#####"}},
        {"too small to have an interior", {"#.", ".#"}, {"#.", ".#"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cleaned(c.before), c.after) << c.name;
        EXPECT_EQ(CleanedByReference(c.before), c.after) << c.name << " (reference)";
    }
}

TEST(MaskCleanup, BlackPixelFillsWithFiveWhiteNeighboursNotFour)
{
    // The centre of each 3x3 block below is black; the left block gives it 4 white
    // neighbours, the right block 5. The white pixels all sit on the border.
    const Rows four = {"##.", "...", "##."};
    const Rows five = {"###", "...", "##."};
    EXPECT_EQ(Cleaned(four)[1][1], '.');
    EXPECT_EQ(Cleaned(five)[1][1], '#');
}

// The fast clean-up must agree with the plain sweeps on every mask.
TEST(MaskCleanup, MatchesThePlainSweepsOnRandomMasks)
{
    const int sizes[][2] = {{1, 1}, {1, 7},  {7, 1},  {2, 2},   {2, 9},  {9, 2},
                            {3, 3}, {3, 40}, {40, 3}, {17, 23}, {64, 48}};
    const double densities[] = {0.05, 0.3, 0.5, 0.62, 0.8, 0.95};
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (double density : densities)
            for (int round = 0; round < 3; ++round) {
                TBitmap32 fast = RandomMask(size[0], size[1], density, seed++);
                TBitmap32 slow;
                slow.Assign(&fast);
                CleanMask(fast);
                reference::Clean(slow);
                ASSERT_TRUE(SameMask(fast, slow)) << size[0] << "x" << size[1] << " density " << density;
            }
}

TEST(MaskCleanup, SecondRunChangesNothing)
{
    TBitmap32 mask = RandomMask(50, 40, 0.55, 99);
    CleanMask(mask);
    TBitmap32 once;
    once.Assign(&mask);
    CleanMask(mask);
    EXPECT_TRUE(SameMask(mask, once));
    EXPECT_EQ(reference::RemovalSweep(mask), 0);
    EXPECT_EQ(reference::FillingSweep(mask), 0);
}

// A zig-zag hair two pixels wide, hanging to the last interior row, that the plain sweeps
// peel one row per sweep from its tip.
TEST(MaskCleanup, ZigZagHairGoesEntirely)
{
    TBitmap32 mask = MaskFromText(Rows(60, std::string(20, '.')));
    for (int y = 1; y < 10; ++y)
        for (int x = 1; x < 19; ++x) mask.WritePixel(x, y, mask_white);
    for (int y = 10; y < 59; ++y) {
        const int c = 8 + (y % 2);
        mask.WritePixel(c, y, mask_white);
        mask.WritePixel(c + 1, y, mask_white);
    }
    TBitmap32 slow;
    slow.Assign(&mask);
    CleanMask(mask);
    EXPECT_GT(reference::Clean(slow), 40);
    EXPECT_TRUE(SameMask(mask, slow));
    for (int y = 11; y < 59; ++y) EXPECT_EQ(mask.ReadPixel(9, y), mask_black) << y;
}

TEST(ApplyMask, RebuildsThePictureAsGoWouldHave)
{
    TBitmap32 source;
    source.SetSize(31, 17);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) source.Bits()[i] = 0xFF000000u | (random() & 0xFFFFFFu);
    TBitmap32 mask = RandomMask(31, 17, 0.5, 11);
    TBitmap32 picture;
    picture.SetSize(31, 17);
    ApplyMask(source, mask, picture);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) {
        const TColor32 c = source.Bits()[i];
        ASSERT_EQ(picture.Bits()[i], mask.Bits()[i] == mask_black ? GreyValue(c) : c);
    }
}

TEST(ApplyMask, TouchesNothingOutsideAnyOfTheThreeImages)
{
    TBitmap32 source, mask, picture;
    source.SetSize(4, 4);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) source.Bits()[i] = 0xFF102030u;
    mask = MaskFromText({"...", "..."});
    picture.SetSize(5, 3);
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] = 0x12345678u;
    ApplyMask(source, mask, picture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x < 3 && y < 2;
            EXPECT_EQ(picture.ReadPixel(x, y), inside ? GreyValue(0xFF102030u) : 0x12345678u) << x << "," << y;
        }
    TBitmap32 empty;
    ApplyMask(source, mask, empty);  // the picture that failed to allocate
    EXPECT_TRUE(empty.Empty());
}
