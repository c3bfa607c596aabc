#include "engine/selection/BoxScan.h"
#include "engine/mask/MaskBits.h"
#include "engine/mask/MaskCleanup.h"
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

// The fast clean-up must agree with the plain sweeps on every mask, on the 32-bit mask and on
// the mask held as bits; the widths lie round the 64-pixel words.
TEST(MaskCleanup, MatchesThePlainSweepsOnRandomMasks)
{
    const int sizes[][2] = {{1, 1},   {1, 7},    {7, 1},    {2, 2},   {2, 9},   {9, 2},  {3, 3},
                            {3, 40},  {40, 3},   {17, 23},  {63, 11}, {64, 48}, {65, 9}, {66, 3},
                            {127, 6}, {128, 13}, {129, 21}, {130, 4}, {191, 7}, {193, 5}};
    const double densities[] = {0.05, 0.3, 0.5, 0.62, 0.8, 0.95};
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (double density : densities)
            for (int round = 0; round < 3; ++round) {
                TBitmap32 fast = RandomMask(size[0], size[1], density, seed++);
                MaskBits bits = PackMask(fast);
                TBitmap32 slow;
                slow.Assign(&fast);
                CleanMask(fast);
                CleanMask(bits);
                reference::Clean(slow);
                ASSERT_TRUE(SameMask(fast, slow)) << size[0] << "x" << size[1] << " density " << density;
                ASSERT_EQ(bits, PackMask(slow)) << size[0] << "x" << size[1] << " density " << density << " (bits)";
            }
}

// The passes one at a time, on bits, each against its own plain sweeps.
TEST(MaskCleanup, EachPassMatchesItsPlainSweeps)
{
    TBitmap32 mask = RandomMask(150, 40, 0.6, 77);
    MaskBits bits = PackMask(mask);
    RemoveSpecks(bits);
    while (reference::RemovalSweep(mask) != 0) {
    }
    EXPECT_EQ(bits, PackMask(mask));
    FillHoles(bits);
    while (reference::FillingSweep(mask) != 0) {
    }
    EXPECT_EQ(bits, PackMask(mask));
}

// Any value but mask_black counts as white; a pixel that stays white keeps its value.
TEST(MaskCleanup, OtherValuesCountAsWhiteAndStayWhereKept)
{
    const TColor32 grey = 0xFF808080u;
    TBitmap32 mask = MaskFromText({".......", ".#####.", ".##.##.", ".#####.", ".......", "...#...", "......."});
    mask.WritePixel(1, 1, grey);  // a corner of the block: stays
    mask.WritePixel(3, 5, grey);  // alone: goes
    CleanMask(mask);
    EXPECT_EQ(mask.ReadPixel(1, 1), grey);
    EXPECT_EQ(mask.ReadPixel(3, 5), mask_black);
    EXPECT_EQ(mask.ReadPixel(3, 2), mask_white);  // the hole in the block fills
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

namespace {

// A zig-zag hair two pixels wide, hanging from a block to the last interior row.
TBitmap32 HairMask()
{
    TBitmap32 mask = MaskFromText(Rows(60, std::string(20, '.')));
    for (int y = 1; y < 10; ++y)
        for (int x = 1; x < 19; ++x) mask.WritePixel(x, y, mask_white);
    for (int y = 10; y < 59; ++y) {
        const int c = 8 + (y % 2);
        mask.WritePixel(c, y, mask_white);
        mask.WritePixel(c + 1, y, mask_white);
    }
    return mask;
}

}  // namespace

// The plain sweeps peel the hair one row per sweep from its tip.
TEST(MaskCleanup, ZigZagHairGoesEntirely)
{
    TBitmap32 mask = HairMask();
    TBitmap32 slow;
    slow.Assign(&mask);
    CleanMask(mask);
    EXPECT_GT(reference::Clean(slow), 40);
    EXPECT_TRUE(SameMask(mask, slow));
    for (int y = 11; y < 59; ++y) EXPECT_EQ(mask.ReadPixel(9, y), mask_black) << y;
}

// Staircases that climb to the left and to the right across several words, peeled from their
// lower ends: each step's flips reach back into rows and words that the sweep has passed.
TEST(MaskCleanup, StaircasesAcrossWordsGoEntirely)
{
    for (int step : {-3, 3}) {
        TBitmap32 mask = MaskFromText(Rows(90, std::string(300, '.')));
        for (int y = 1; y < 8; ++y)
            for (int x = 1; x < 299; ++x) mask.WritePixel(x, y, mask_white);
        for (int y = 8; y < 89; ++y) {
            const int x = step < 0 ? 290 - 3 * (y - 8) : 6 + 3 * (y - 8);
            for (int dx = 0; dx < 4; ++dx) mask.WritePixel(x + dx, y, mask_white);
        }
        TBitmap32 slow;
        slow.Assign(&mask);
        CleanMask(mask);
        EXPECT_GT(reference::Clean(slow), 20);
        EXPECT_TRUE(SameMask(mask, slow)) << "step " << step;
        for (int y = 9; y < 89; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(mask.ReadPixel(x, y), mask_black) << x << "," << y;
    }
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

// Cut in runs of rows, each pass gives the mask that one run gives: on random masks, and on the
// hair, whose peeling climbs from its tip across every row between two runs; with runs of one
// row, fewer threads than runs, and runs longer than the mask.
TEST(MaskCleanup, InPartsGivesWhatOnePartGives)
{
    const int sizes[][2] = {{5, 3}, {3, 5}, {64, 4}, {70, 9}, {130, 41}, {200, 120}};
    const CleanupParts cuts[] = {{2, 1}, {3, 2}, {4, 5}, {16, 1}, {8, 3}, {2, 1000}};
    unsigned seed = 500;
    for (const auto& size : sizes)
        for (double density : {0.3, 0.55, 0.62, 0.8})
            for (const CleanupParts& cut_in : cuts) {
                const MaskBits start = PackMask(RandomMask(size[0], size[1], density, seed++));
                MaskBits whole = start, cut = start;
                const auto where = [&] {
                    return std::to_string(size[0]) + "x" + std::to_string(size[1]) + " density " +
                           std::to_string(density) + ", " + std::to_string(cut_in.threads) + " threads, runs of " +
                           std::to_string(cut_in.rows);
                };
                RemoveSpecks(whole);
                RemoveSpecks(cut, cut_in);
                ASSERT_EQ(cut, whole) << where();
                FillHoles(whole);
                FillHoles(cut, cut_in);
                ASSERT_EQ(cut, whole) << where();
            }
    const MaskBits hair = PackMask(HairMask());
    MaskBits whole = hair;
    CleanMask(whole);
    for (const CleanupParts& cut_in : cuts) {
        MaskBits cut = hair;
        CleanMask(cut, cut_in);
        EXPECT_EQ(cut, whole) << "hair, " << cut_in.threads << " threads, runs of " << cut_in.rows;
    }
}
