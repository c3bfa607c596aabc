// Regions that touch a seed, and a soft edge that grows out from a region, on masks of bits.
#include "engine/regions/ConnectedRegions.h"
#include "tests/engine/MaskText.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

MaskBits Bits(const std::vector<std::string>& rows)
{
    return PackMask(MaskFromText(rows));
}

std::vector<std::string> Text(const MaskBits& bits)
{
    TBitmap32 mask;
    UnpackMask(bits, mask);
    return TextFromMask(mask);
}

// The pixels joined to the seeds, found plainly: a queue, a pixel at a time.
MaskBits Flooded(const MaskBits& allowed, const MaskBits& start)
{
    MaskBits reached(allowed.Width(), allowed.Height());
    std::queue<PixelPoint> queue;
    for (std::int32_t y = 0; y < allowed.Height(); ++y)
        for (std::int32_t x = 0; x < allowed.Width(); ++x)
            if (start.White(x, y) && allowed.White(x, y)) {
                reached.SetWhite(x, y, true);
                queue.push({x, y});
            }
    while (!queue.empty()) {
        const PixelPoint p = queue.front();
        queue.pop();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int32_t x = p.x + dx, y = p.y + dy;
                if (x < 0 || y < 0 || x >= allowed.Width() || y >= allowed.Height()) continue;
                if (!allowed.White(x, y) || reached.White(x, y)) continue;
                reached.SetWhite(x, y, true);
                queue.push({x, y});
            }
    }
    return reached;
}

}  // namespace

// Diagonal steps join pixels; a seed on a clear bit or outside the mask holds nothing.
TEST(ConnectedRegions, KeepsTheRegionsThatHoldASeed)
{
    MaskBits mask = Bits({"##....#...", "..#...#..#", "...#.....#", "##..#.##..", "##.....#.#"});
    KeepSeededRegions(mask, {{0, 0}, {9, 1}, {5, 0}, {-1, 2}, {40, 40}});
    EXPECT_EQ(Text(mask),
              (std::vector<std::string>{"##........", "..#......#", "...#.....#", "....#.....", ".........."}));
}

// Runs that cross words, snakes that turn many times, and a list far too short for them: the
// sweeps find what the list could not hold, and the result is the plain flood's.
TEST(ConnectedRegions, MatchesAPlainFloodOnLargeAndTwistedMasks)
{
    std::mt19937 random(12);
    for (const std::int32_t width : {1, 63, 64, 65, 200, 1000}) {
        const std::int32_t height = width == 1000 ? 700 : 130;
        MaskBits mask(width, height), start(width, height);
        // Random blobs, and a comb whose teeth make thousands of runs at once.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const bool comb = y % 50 == 0 || (x % 2 == 0 && y % 50 != 25);
                if ((x < width / 2 ? random() % 100 < 55 : comb)) mask.SetWhite(x, y, true);
            }
        std::vector<PixelPoint> seeds;
        for (int i = 0; i < 6; ++i) {
            const PixelPoint seed{static_cast<std::int32_t>(random() % width),
                                  static_cast<std::int32_t>(random() % height)};
            seeds.push_back(seed);
            start.SetWhite(seed.x, seed.y, true);
        }
        const MaskBits expected = Flooded(mask, start);
        KeepSeededRegions(mask, seeds);
        ASSERT_TRUE(mask == expected) << width;
    }

    // A spine with 6000 teeth: its run alone lists more runs than the list holds.
    MaskBits comb(12000, 4), start(12000, 4);
    for (std::int32_t x = 0; x < comb.Width(); ++x)
        for (std::int32_t y = 0; y < comb.Height(); ++y)
            if (y == 0 || x % 2 == 0) comb.SetWhite(x, y, true);
    ASSERT_LT(RunListLimit(12000 * 4), 6000u);
    start.SetWhite(7, 0, true);
    const MaskBits expected = Flooded(comb, start);
    KeepSeededRegions(comb, {{7, 0}});
    EXPECT_TRUE(comb == expected);
}

// A region grows into the edge pixels it touches, through edge pixels only.
TEST(ConnectedRegions, TheRegionGrowsIntoTheEdgeItTouches)
{
    MaskBits region = Bits({"..##......", "..##......", ".........."});
    const MaskBits edge = Bits({"#...##.#.#", ".#....#..#", "#........."});
    GrowIntoEdge(region, edge);
    EXPECT_EQ(Text(region), (std::vector<std::string>{"#.####.#..", ".###..#...", "#........."}));
}

// Kept by the ranges and in the region: their own weight; added by the clean-up: 255; on the
// grown edge: their own weight; elsewhere (removed by the clean-up, or an edge not reached): 0.
TEST(ConnectedRegions, SettledWeightsFollowTheRegions)
{
    const MaskBits region = Bits({"##.##..."}), hard = Bits({"#..#.#.."}), grown = Bits({"##.###.#"});
    std::vector<std::uint8_t> weights = {200, 40, 30, 250, 0, 255, 90, 70};
    SettleRowWeights(region.Row(0), hard.Row(0), grown.Row(0), 8, weights.data());
    EXPECT_EQ(weights, (std::vector<std::uint8_t>{200, 255, 0, 250, 255, 255, 0, 70}));
}
