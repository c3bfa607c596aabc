// Grow and shrink by a distance against the plain Euclidean rule, and the feather's bound.
#include "engine/edges/BoundedFeather.h"
#include "engine/edges/DistanceMorph.h"
#include "engine/regions/ConnectedRegions.h"
#include "engine/regions/KeptRegions.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

namespace {

using Direction = DistanceMorph::Direction;

// Every pixel is written from the rule's answer, so a scene is just a formula of x and y. The
// pixels are asked for row by row from the left, an order that rules drawing random numbers, such
// as the one in RandomBlobs, depend on.
MaskBits MaskOf(std::int32_t width, std::int32_t height, const std::function<bool(int, int)>& kept)
{
    MaskBits mask(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.SetWhite(x, y, kept(x, y));
    return mask;
}

// Grown: some kept pixel within n. Shrunk: no pixel of the image that is not kept within n.
MaskBits BruteForce(const MaskBits& mask, Direction direction, int n)
{
    // The first pixel of the sought kind within reach settles the answer: growing looks for a kept
    // one and gives true, shrinking looks for one that is not kept and gives false. With n = 5 an
    // offset of (3, 4) counts, as 9 + 16 = 25, and (4, 4) does not, as 32 > 25. With n = 0 only
    // the pixel itself is looked at, so the mask comes back unchanged.
    return MaskOf(mask.Width(), mask.Height(), [&](int x, int y) {
        const bool grow = direction == Direction::grow;
        // The window is cut to the image, so a shrink does not eat inwards from the border: a mask
        // that is all kept stays all kept.
        for (int v = std::max(y - n, 0); v <= std::min(y + n, mask.Height() - 1); ++v)
            for (int u = std::max(x - n, 0); u <= std::min(x + n, mask.Width() - 1); ++u)
                if ((u - x) * (u - x) + (v - y) * (v - y) <= n * n && mask.White(u, v) == grow) return grow;
        return !grow;
    });
}

// Made in bands of `band` rows, each from only the rows within its reach.
MaskBits Morph(const MaskBits& mask, Direction direction, int n, std::int32_t band)
{
    const DistanceMorph morph(mask.Width(), mask.Height(), direction, n);
    MaskBits out(mask.Width(), mask.Height());
    for (std::int32_t first = 0; first < mask.Height(); first += band) {
        // The last band takes what is left: 41 rows in bands of 7 make five full bands and one of
        // 6.
        const std::int32_t rows = std::min(band, mask.Height() - first);
        const RowSpan span = RowsRead(first, rows, morph.Reach(), mask.Height());
        morph.MakeRows(
            first, rows,
            [&](std::int32_t y) {
                // EXPECT and not ASSERT, because a fatal assertion returns without a value and
                // this lambda has to return a row.
                EXPECT_TRUE(y >= span.first && y < span.last) << "row " << y << " is out of reach";
                return mask.Row(y);
            },
            out.Row(first));
    }
    return out;
}

MaskBits RandomBlobs(std::int32_t width, std::int32_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::array<int, 3>> blobs(6);
    // The braces draw column, row and radius from left to right, so one seed gives the same blobs
    // each time. Radii run from 1 to 6, and a blob near the border is cut off by it.
    for (auto& blob : blobs) blob = {int(random() % width), int(random() % height), 1 + int(random() % 6)};
    return MaskOf(width, height, [&](int x, int y) {
        for (const auto& [cx, cy, r] : blobs)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) return true;
        return random() % 23 == 0;  // specks
    });
}

TEST(DistanceMorph, MatchesTheEuclideanRule)
{
    // 70 columns: rows of two words, so that reaches cross a word's edge.
    const std::int32_t width = 70, height = 41;
    // Lines one and two pixels wide vanish under small shrinks and gaps close under small grows,
    // so an error of one pixel shows. Column 63 is the last of a row's first word.
    const std::vector<std::pair<std::string, MaskBits>> scenes = {
        {"blobs", RandomBlobs(width, height, 1)},
        {"more blobs", RandomBlobs(width, height, 2)},
        {"line 1 wide", MaskOf(width, height, [](int x, int y) { return y == 20 || x == 63; })},
        {"line 2 wide", MaskOf(width, height, [](int x, int y) { return y == 7 || y == 8 || x == 30 || x == 31; })},
        {"diagonal", MaskOf(width, height, [](int x, int y) { return x == y + 10 || x == y + 11; })},
        {"gap 1 wide", MaskOf(width, height, [](int x, int y) { return x != 40 && y != 12; })},
        {"at the border",
         MaskOf(width, height, [](int x, int y) { return x < 3 || y >= height - 2 || x == width - 1; })},
        {"all kept", MaskOf(width, height, [](int, int) { return true; })},
        {"none kept", MaskBits(width, height)},
    };
    // The distance 80 exceeds the image's diagonal, about 79.8 between opposite corners, so one
    // kept pixel grows over the whole image and one that is not kept shrinks it to nothing.
    for (const auto& [name, mask] : scenes)
        for (const Direction direction : {Direction::grow, Direction::shrink})
            for (const int n : {0, 1, 2, 3, 5, 8, 13, 80}) {
                // One plain answer serves the three band heights: a single row, 7 rows and the
                // whole image must all agree with it.
                const MaskBits expected = BruteForce(mask, direction, n);
                for (const std::int32_t band : {1, 7, height})
                    EXPECT_EQ(Morph(mask, direction, n, band), expected)
                        << name << (direction == Direction::grow ? ", grown by " : ", shrunk by ") << n << ", bands of "
                        << band;
            }
}

TEST(DistanceMorph, RefusesADistanceOutOfRange)
{
    for (const int n : {-1, DistanceMorph::max_distance + 1})
        EXPECT_THROW(DistanceMorph(10, 10, Direction::grow, n), Exception);
    EXPECT_NO_THROW(DistanceMorph(10, 10, Direction::shrink, DistanceMorph::max_distance));
}

TEST(BoundedFeather, TheEdgeGrowsOnlyWithinTheBound)
{
    // A kept square, an edge of similar colour that runs on from it across the image, and a
    // speck of edge near the square that touches neither.
    const std::int32_t width = 90, height = 20;
    MaskBits region = MaskOf(width, height, [](int x, int y) { return x >= 10 && x < 20 && y >= 5 && y < 15; });
    // The strip runs through the square and on to column 69. The speck at (14, 2) lies 3 rows
    // above the square's top row, within the bound of 6, but rows 3 and 4 between them hold no
    // edge.
    const MaskBits edge = MaskOf(
        width, height, [](int x, int y) { return (x >= 5 && x < 70 && y >= 8 && y < 12) || (x == 14 && y == 2); });
    // Both growths change their mask in place, so the square is kept aside for the plain rule and
    // for the unbounded run.
    const MaskBits before = region;
    GrowIntoEdgeWithin(region, edge, 6);
    const MaskBits near = BruteForce(before, Direction::grow, 6);
    MaskBits unbounded = before;
    GrowIntoEdge(unbounded, edge);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool speck = x == 14 && y == 2;
            // In row 10 the strip is reached up to column 25, 6 from the square's last column 19,
            // and column 26 stays out. The speck passes the distance rule, so it has to be ruled
            // out by name.
            const bool expected = before.White(x, y) || (edge.White(x, y) && near.White(x, y) && !speck);
            ASSERT_EQ(region.White(x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(unbounded.White(69, 10)) << "without the bound the edge runs to its end";
    EXPECT_EQ(DefaultFeatherBound(6000, 4000), 20);
}

TEST(BoundedFeather, BoundsTheSoftEdgeOfTheKeptRegions)
{
    // Red kept up to column 20, then fading by a level a column: a feather of 60 levels
    // weighs the next 60 columns, unless bounded to 6 pixels.
    const std::int32_t width = 120, height = 9;
    TBitmap32 photo;
    photo.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.WritePixel(x, y, 0xFF000000u | TColor32(200 - std::max(0, x - 10)) << 16 | 40u << 8 | 35u);
    // Red may differ from 200 by 10, so column 20 at 190 is the last one kept. Column 80 has red
    // 130, 60 levels beyond the box, and is the last within the feather.
    const RangeSelection selection{{ColourBox{{200, 40, 35}, {10, 10, 10}}}, {}, 60};
    for (const int bound : {0, 6}) {
        KeptRegions regions(width, height, selection);
        regions.AddRows(0, height, photo.Bits());
        regions.Settle(false);
        regions.KeepSeeded({{0, 0}});
        // With bound 0 no growth is handed over, so the regions use their own, and the edge runs
        // as far as the feather does. The growth is set before the rows are made, since their
        // weights depend on it.
        if (bound > 0)
            regions.GrowSoftEdgeWith(
                [bound](MaskBits& region, const MaskBits& edge) { GrowIntoEdgeWithin(region, edge, bound); });
        TBitmap32 mask, picture;
        mask.SetSize(width, height);
        picture.SetSize(width, height);
        regions.MakeRows(0, height, photo.Bits(), mask.Bits(), picture.Bits());
        // Bounded, the last column with a weight is 20 + 6 = 26; otherwise it is 20 + 60 = 80. All
        // rows are alike, so looking at row 4 is enough.
        const int last_weighed = bound > 0 ? 20 + bound : 80;
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(BlueOf32(mask.ReadPixel(x, 4)) > 0, x <= last_weighed) << "column " << x << ", bound " << bound;
    }
}

}  // namespace
