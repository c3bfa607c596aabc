// Regions that hold a seed, found while the rows come: what is settled is final, and rows settle
// as soon as the regions that reach them are known.
#include "engine/regions/SeededRegionsByRows.h"
#include "tests/engine/MaskText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

MaskBits Bits(const std::vector<std::string>& rows)
{
    return PackMask(MaskFromText(rows));
}

bool RowsEqual(const MaskBits& a, const MaskBits& b, std::int32_t y)
{
    return std::equal(a.Row(y), a.Row(y) + a.WordsPerRow(), b.Row(y));
}

// Adds the rows one by one; each row must be final when it settles. Gives the rows settled
// after each row came.
std::vector<std::int32_t> Follow(const MaskBits& mask, const std::vector<PixelPoint>& seeds, MaskBits& region)
{
    MaskBits expected(mask.Width(), mask.Height());
    FindSeededRegions(mask, seeds, expected);
    region = MaskBits(mask.Width(), mask.Height(), MaskBits::Unset{});
    SeededRegionsByRows follower(mask.Width(), mask.Height(), seeds);
    std::vector<std::int32_t> settled;
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        const std::int32_t before = follower.SettledRows();
        follower.AddRow(mask.Row(y), region);
        EXPECT_LE(follower.SettledRows(), y + 1);
        for (std::int32_t row = before; row < follower.SettledRows(); ++row)
            EXPECT_TRUE(RowsEqual(region, expected, row)) << "row " << row << " settled after row " << y;
        settled.push_back(follower.SettledRows());
    }
    EXPECT_EQ(follower.SettledRows(), mask.Height());
    EXPECT_EQ(follower.HeldRuns(), 0u);
    return settled;
}

}  // namespace

// Each row settles once the regions in it hold a seed or have ended; one that goes on without a
// seed holds its rows back, until it joins a seeded region (the right arm of the U) or ends.
TEST(SeededRegionsByRows, RowsSettleOnceTheirRegionsAreKnown)
{
    const MaskBits mask = Bits({
        "#.........",  // 0: seeded at once
        "#....#..#.",  // 1: the U's arms begin; the right arm has no seed yet
        "#....#..#.",  // 2
        ".....#..#.",  // 3: the seeded region has ended
        ".....####.",  // 4: the arms join; the seed lies in the left one
        "..........",  // 5: the U ends
        "........##",  // 6: a region without a seed
        "........##",  // 7
        "..........",  // 8: it ended
        "#.........",  // 9: the last row settles every row
    });
    MaskBits region;
    const std::vector<std::int32_t> settled = Follow(mask, {{0, 0}, {5, 2}}, region);
    EXPECT_EQ(settled, (std::vector<std::int32_t>{1, 1, 1, 1, 5, 6, 6, 6, 9, 10}));
    TBitmap32 text;
    UnpackMask(region, text);
    EXPECT_EQ(TextFromMask(text),
              (std::vector<std::string>{"#.........", "#....#..#.", "#....#..#.", ".....#..#.", ".....####.",
                                        "..........", "..........", "..........", "..........", ".........."}));
}

// Random blobs, snakes and combs of thousands of runs, wide and narrow, seeded anywhere: every
// row is final when it settles, and the region is the one found on the whole mask. The labels
// of settled rows are dropped many times over on the larger masks.
TEST(SeededRegionsByRows, SettledRowsMatchTheWholeMasksRegions)
{
    std::mt19937 random(31);
    for (const std::int32_t width : {1, 63, 64, 65, 200, 1000}) {
        const std::int32_t height = width == 1000 ? 700 : 130;
        MaskBits mask(width, height);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const bool comb = y % 50 == 0 || (x % 2 == 0 && y % 50 != 25);
                const bool snake = (y / 4) % 2 == 0 ? x % 40 != 39 || y % 4 != 0 : x % 40 == (y / 8) % 40;
                const std::int32_t band = x * 3 / std::max(width, 1);
                if (band == 0 ? random() % 100 < 55 : band == 1 ? comb : snake) mask.SetWhite(x, y, true);
            }
        std::vector<PixelPoint> seeds{{-1, 3}, {width, 0}};
        for (int i = 0; i < 6; ++i)
            seeds.push_back(
                {static_cast<std::int32_t>(random() % width), static_cast<std::int32_t>(random() % height)});
        MaskBits region;
        Follow(mask, seeds, region);
        MaskBits expected(width, height);
        FindSeededRegions(mask, seeds, expected);
        EXPECT_TRUE(region == expected) << width;
    }
}
