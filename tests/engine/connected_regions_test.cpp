// Regions that touch a seed, and a soft edge that grows out from a region, on masks of bits.
#include "engine/ConnectedRegions.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// A mask of bits drawn as text, one string a row: '#' set, '.' clear.
struct Bits {
    std::int32_t width = 0, height = 0;
    std::size_t words_per_row = 0;
    std::vector<std::uint64_t> words;

    Bits(std::int32_t w, std::int32_t h)
        : width(w), height(h), words_per_row((static_cast<std::size_t>(w) + 63) / 64), words(words_per_row * h)
    {
    }
    explicit Bits(const std::vector<std::string>& rows)
        : Bits(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()))
    {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') Set(x, y);
    }
    BitRows View() { return {words.data(), words_per_row, width, height}; }
    void Set(std::int32_t x, std::int32_t y)
    {
        words[static_cast<std::size_t>(y) * words_per_row + static_cast<std::size_t>(x) / 64] |= std::uint64_t{1}
                                                                                                 << (x % 64);
    }
    bool Get(std::int32_t x, std::int32_t y) const
    {
        return (words[static_cast<std::size_t>(y) * words_per_row + static_cast<std::size_t>(x) / 64] >> (x % 64)) & 1;
    }
    std::vector<std::string> Text() const
    {
        std::vector<std::string> rows;
        for (std::int32_t y = 0; y < height; ++y) {
            rows.emplace_back();
            for (std::int32_t x = 0; x < width; ++x) rows.back() += Get(x, y) ? '#' : '.';
        }
        return rows;
    }
};

// The pixels joined to the seeds, found plainly: a queue, a pixel at a time.
Bits Flooded(const Bits& allowed, const Bits& start)
{
    Bits reached(allowed.width, allowed.height);
    std::queue<PixelPoint> queue;
    for (std::int32_t y = 0; y < allowed.height; ++y)
        for (std::int32_t x = 0; x < allowed.width; ++x)
            if (start.Get(x, y) && allowed.Get(x, y)) {
                reached.Set(x, y);
                queue.push({x, y});
            }
    while (!queue.empty()) {
        const PixelPoint p = queue.front();
        queue.pop();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int32_t x = p.x + dx, y = p.y + dy;
                if (x < 0 || y < 0 || x >= allowed.width || y >= allowed.height) continue;
                if (!allowed.Get(x, y) || reached.Get(x, y)) continue;
                reached.Set(x, y);
                queue.push({x, y});
            }
    }
    return reached;
}

}  // namespace

// Diagonal steps join pixels; a seed on a clear bit or outside the mask holds nothing.
TEST(ConnectedRegions, KeepsTheRegionsThatHoldASeed)
{
    Bits mask({"##....#...", "..#...#..#", "...#.....#", "##..#.##..", "##.....#.#"});
    KeepSeededRegions(mask.View(), {{0, 0}, {9, 1}, {5, 0}, {-1, 2}, {40, 40}});
    EXPECT_EQ(mask.Text(),
              (std::vector<std::string>{"##........", "..#......#", "...#.....#", "....#.....", ".........."}));
}

// Runs that cross words, snakes that turn many times, and a list far too short for them: the
// sweeps find what the list could not hold, and the result is the plain flood's.
TEST(ConnectedRegions, MatchesAPlainFloodOnLargeAndTwistedMasks)
{
    std::mt19937 random(12);
    for (const std::int32_t width : {1, 63, 64, 65, 200, 1000}) {
        const std::int32_t height = width == 1000 ? 700 : 130;
        Bits mask(width, height), start(width, height);
        // Random blobs, and a comb whose teeth make thousands of runs at once.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const bool comb = y % 50 == 0 || (x % 2 == 0 && y % 50 != 25);
                if ((x < width / 2 ? random() % 100 < 55 : comb)) mask.Set(x, y);
            }
        std::vector<PixelPoint> seeds;
        for (int i = 0; i < 6; ++i) {
            const PixelPoint seed{static_cast<std::int32_t>(random() % width),
                                  static_cast<std::int32_t>(random() % height)};
            seeds.push_back(seed);
            start.Set(seed.x, seed.y);
        }
        const Bits expected = Flooded(mask, start);
        KeepSeededRegions(mask.View(), seeds);
        ASSERT_EQ(mask.words, expected.words) << width;
    }

    // A spine with 6000 teeth: its run alone lists more runs than the list holds.
    Bits comb(12000, 4), start(12000, 4);
    for (std::int32_t x = 0; x < comb.width; ++x)
        for (std::int32_t y = 0; y < comb.height; ++y)
            if (y == 0 || x % 2 == 0) comb.Set(x, y);
    ASSERT_LT(RunListLimit(12000 * 4), 6000u);
    start.Set(7, 0);
    const Bits expected = Flooded(comb, start);
    KeepSeededRegions(comb.View(), {{7, 0}});
    EXPECT_EQ(comb.words, expected.words);
}

// A region grows into the edge pixels it touches, through edge pixels only.
TEST(ConnectedRegions, TheRegionGrowsIntoTheEdgeItTouches)
{
    Bits region({"..##......", "..##......", ".........."});
    Bits edge({"#...##.#.#", ".#....#..#", "#........."});
    GrowIntoEdge(region.View(), edge.View());
    EXPECT_EQ(region.Text(), (std::vector<std::string>{"#.####.#..", ".###..#...", "#........."}));
}

// Kept by the ranges and in the region: their own weight; added by the clean-up: 255; on the
// grown edge: their own weight; elsewhere (removed by the clean-up, or an edge not reached): 0.
TEST(ConnectedRegions, SettledWeightsFollowTheRegions)
{
    const Bits region({"##.##..."}), hard({"#..#.#.."}), grown({"##.###.#"});
    std::vector<std::uint8_t> weights = {200, 40, 30, 250, 0, 255, 90, 70};
    SettleRowWeights(region.words.data(), hard.words.data(), grown.words.data(), 8, weights.data());
    EXPECT_EQ(weights, (std::vector<std::uint8_t>{200, 255, 0, 250, 255, 255, 0, 70}));
}
