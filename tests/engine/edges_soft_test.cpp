// Soft edges of a hard mask: softened over a radius, and refined with the photo as its guide,
// measured against scenes whose true alpha is known.
#include "engine/edges/DistanceMorph.h"
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/RowWindow.h"
#include "engine/edges/Soften.h"
#include "engine/selection/Feather.h"
#include "tests/engine/AlphaScenes.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

using Weights = std::vector<std::uint8_t>;

// Made in bands of `band` rows, each from only the rows within the step's reach.
Weights InBands(const MaskBits& mask, std::int32_t reach, std::int32_t band,
                const std::function<void(std::int32_t, std::int32_t, const MaskRowSource&, std::uint8_t*)>& make)
{
    // The weights start at 0 and each band is written at its own offset, so the bands together
    // fill one array of the whole mask's size, whatever their height.
    Weights weights(static_cast<std::size_t>(mask.Width()) * mask.Height());
    for (std::int32_t first = 0; first < mask.Height(); first += band) {
        const std::int32_t rows = std::min(band, mask.Height() - first);
        const RowSpan span = RowsRead(first, rows, reach, mask.Height());
        const auto source = [&](std::int32_t y) {
            // A step that reads past its stated reach would still get a valid row here, so the
            // check on the row number is what catches it.
            EXPECT_TRUE(y >= span.first && y < span.last) << "row " << y << " is out of reach";
            return mask.Row(y);
        };
        make(first, rows, source, weights.data() + static_cast<std::size_t>(first) * mask.Width());
    }
    return weights;
}

Weights Softened(const MaskBits& mask, int radius, std::int32_t band)
{
    const Soften soften(mask.Width(), mask.Height(), radius);
    return InBands(mask, soften.Reach(), band, [&](auto first, auto rows, const auto& source, auto* out) {
        soften.MakeRows(first, rows, source, out);
    });
}

// Made in bands of `band` rows, each in tiles of `tile` columns side by side.
Weights Refined(const AlphaScene& scene, int radius, std::int32_t band, std::int32_t tile = 0)
{
    const GuidedRefine refine(scene.width, scene.height, radius);
    // The photo's rows are handed out without a check on their number; only the mask's rows are
    // held to the reach.
    const PhotoRowSource photo = [&](std::int32_t y) {
        return scene.photo.data() + static_cast<std::size_t>(y) * scene.width;
    };
    return InBands(scene.hard, refine.Reach(), band, [&](auto first, auto rows, const auto& source, auto* out) {
        if (tile == 0) return refine.MakeRows(first, rows, source, photo, out);
        // Each tile writes its own columns of the full-width output: it starts at column x and
        // steps by the scene's width from row to row. The last tile is narrower when the width is
        // not a multiple of the tile.
        for (std::int32_t x = 0; x < scene.width; x += tile)
            refine.MakeTile(first, rows, x, std::min(tile, scene.width - x), source, photo, out + x,
                            static_cast<std::size_t>(scene.width));
    });
}

// Weights above 0 only within `reach` columns and rows of kept pixels, below 255 only within it
// of pixels that are not kept: 0 and 255 exactly away from the edge. (Past the border the
// border's pixels go on, so only the window's part inside the image counts.)
void ExpectTheReach(const MaskBits& mask, const Weights& weights, int reach)
{
    const int width = mask.Width(), height = mask.Height();
    // A table of running sums, so that the kept pixels of a window of any size are counted from
    // four entries. Its first row and column stay 0, which spares windows at the border a special
    // case.
    std::vector<int> kept_above((static_cast<std::size_t>(width) + 1) * (height + 1));  // kept in [0, x) x [0, y)
    const auto at = [&](int x, int y) -> int& { return kept_above[static_cast<std::size_t>(y) * (width + 1) + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) at(x + 1, y + 1) = mask.White(x, y) + at(x, y + 1) + at(x + 1, y) - at(x, y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The ends x1 and y1 are exclusive. At the corner (0, 0) with reach 2 the window is
            // columns 0 to 2 and rows 0 to 2, 9 pixels.
            const int x0 = std::max(x - reach, 0), x1 = std::min(x + reach + 1, width);
            const int y0 = std::max(y - reach, 0), y1 = std::min(y + reach + 1, height);
            // The part above and to the left of the window is subtracted twice, so it is added
            // back once.
            const int kept = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
            const int weight = weights[static_cast<std::size_t>(y) * width + x];
            // With no kept pixel in the window the weight must be 0, and with the window all kept
            // it must be 255. Any weight passes in a mixed window, so this checks how far the edge
            // reaches and not its shape.
            ASSERT_TRUE(kept > 0 || weight == 0) << x << "," << y << " weighs " << weight;
            ASSERT_TRUE(kept < (x1 - x0) * (y1 - y0) || weight == 255) << x << "," << y << " weighs " << weight;
        }
}

TEST(Soften, ReachesNoFartherThanItsRadiusAndIsExactAwayFromTheEdge)
{
    const AlphaScene& scene = TheAlphaScene(false);
    for (const int radius : {1, 2, 5, 10}) {
        const Weights weights = Softened(scene.hard, radius, 16);
        ExpectTheReach(scene.hard, weights, radius);
        // Equality is exact: where a band starts may not change even the rounding of a weight.
        EXPECT_EQ(Softened(scene.hard, radius, 1), weights) << "bands of one row, radius " << radius;
        EXPECT_EQ(Softened(scene.hard, radius, scene.height), weights) << "one band, radius " << radius;
    }
}

// The kernel of three boxes of radii adding up to `radius`, one after the other.
std::vector<double> ThreeBoxes(int radius)
{
    std::vector<double> kernel{1};
    for (int i = 0; i < 3; ++i) {
        // The radius is shared out as evenly as it goes, the first boxes taking the remainder: 7
        // becomes 3, 2 and 2, and 1 becomes 1, 0 and 0, where a box of radius 0 changes nothing.
        const int r = radius / 3 + (i < radius % 3 ? 1 : 0);
        // Each pass spreads every entry over 2r + 1 places and so lengthens the kernel by 2r. It
        // ends with 2 * radius + 1 entries, centred on index radius, and they still add up to 1.
        std::vector<double> wider(kernel.size() + 2 * static_cast<std::size_t>(r));
        for (std::size_t k = 0; k < kernel.size(); ++k)
            for (int d = 0; d <= 2 * r; ++d) wider[k + static_cast<std::size_t>(d)] += kernel[k] / (2 * r + 1);
        kernel = wider;
    }
    return kernel;
}

TEST(Soften, IsTheMaskConvolvedWithThreeBoxesAcrossAndDown)
{
    const AlphaScene& scene = TheAlphaScene(false);
    const MaskBits& mask = scene.hard;
    for (const int radius : {1, 4, 7}) {
        const Weights weights = Softened(mask, radius, 32);
        const std::vector<double> kernel = ThreeBoxes(radius);
        for (int y = 0; y < mask.Height(); ++y)
            for (int x = 0; x < mask.Width(); ++x) {
                double sum = 0;
                // The kernel is applied across and down as a product of two entries. Clamping the
                // coordinates repeats the border's pixels outwards, so a mask that is kept up to
                // the border does not fade there.
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx)
                        sum += kernel[static_cast<std::size_t>(dy + radius)] *
                               kernel[static_cast<std::size_t>(dx + radius)] *
                               mask.White(std::clamp(x + dx, 0, mask.Width() - 1),
                                          std::clamp(y + dy, 0, mask.Height() - 1));
                // A weight is a whole number, so it may lie 0.5 from the exact value; the rest
                // allows for floating point. The tolerance leaves no room for rounding between the
                // boxes.
                ASSERT_NEAR(weights[static_cast<std::size_t>(y) * mask.Width() + x], 255 * sum, 0.5 + 1e-6)
                    << x << "," << y << ", radius " << radius;
            }
    }
}

TEST(Soften, AStraightEdgeFallsThroughHalfWayAtTheEdge)
{
    // Kept left of column 40, of a width that the border does not reach.
    MaskBits mask(100, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mask.SetWhite(x, y, true);
    const Weights weights = Softened(mask, 10, 30);
    // The first and last rows are looked at too: the border rows repeat beyond them, so an edge
    // that runs straight down must look the same there as in the middle.
    for (int y : {0, 15, 29}) {
        const std::uint8_t* row = weights.data() + static_cast<std::size_t>(y) * 100;
        for (int d = 0; d < 11; ++d) {
            // The two columns at equal distance from the edge have mirrored windows, so their
            // exact weights add up to 255. Each is rounded by itself, hence the 1.
            EXPECT_NEAR(row[39 - d] + row[40 + d], 255, 1) << "symmetric about the edge, " << d << " from it";
            EXPECT_GE(row[38 - d], row[39 - d]) << "falls to the right";
        }
        // Column 29's window ends at column 39, the last one kept, so it is full; column 50's
        // starts at column 40, so it is empty. Column 49 still sees column 39 through the
        // outermost kernel entry: boxes 9, 7 and 7 wide give 1/441, and 255/441 is about 0.58,
        // which rounds to 1.
        EXPECT_EQ(row[29], 255);
        EXPECT_EQ(row[50], 0);
        EXPECT_GT(row[49], 0);
    }
}

TEST(Soften, RefusesARadiusOutOfRange)
{
    EXPECT_THROW(Soften(10, 10, -1), Exception);
    EXPECT_THROW(Soften(10, 10, Soften::max_radius + 1), Exception);
}

// The sum over the scene of the distance between a mask's weight and the true alpha.
double ErrorOf(const AlphaScene& scene, const std::function<int(std::size_t)>& weight)
{
    // The weight comes through a callback by pixel index, so a hard edge, a feather and a finished
    // refinement are all measured by the same sum without making a mask for each.
    double sum = 0;
    for (std::size_t i = 0; i < scene.alpha.size(); ++i) sum += std::abs(weight(i) - scene.alpha[i]);
    return sum;
}

// The smaller error of the hard edge and of the best feather of any width.
double BestPlainError(const AlphaScene& scene)
{
    // An excess of 0 marks a pixel the range keeps, so this is the hard mask's error, the one the
    // feathers have to beat.
    double best = ErrorOf(scene, [&](std::size_t i) { return scene.excess[i] == 0 ? 255 : 0; });
    // Widths go up by 1 to 20 and then by 5 to 200, as one level more matters less in a wide
    // feather.
    for (int feather = 1; feather <= 200; feather += feather < 20 ? 1 : 5)
        best = std::min(best, ErrorOf(scene, [&](std::size_t i) { return WeightOf(scene.excess[i], feather); }));
    return best;
}

TEST(GuidedRefine, ComesNearerTheTrueAlphaThanAnyHardOrLinearEdge)
{
    for (const bool plain : {false, true}) {
        const AlphaScene& scene = TheAlphaScene(plain);
        const double plain_error = BestPlainError(scene);
        for (const int radius : {4, 8}) {
            const Weights weights = Refined(scene, radius, 32);
            // The ratio sets the refinement against the best plain edge for the same scene, so one
            // limit serves both scenes: 0.65 means at least 35% less error.
            const double ratio = ErrorOf(scene, [&](std::size_t i) { return weights[i]; }) / plain_error;
            std::printf("%s, refine %d: %.3f of the best hard or linear edge's error\n",
                        plain ? "sub-pixel outline" : "hair and blur", radius, ratio);
            EXPECT_LE(ratio, 0.65) << (plain ? "outline" : "hair and blur") << ", radius " << radius;
        }
    }
}

TEST(GuidedRefine, KeepsZeroAndFullAwayFromTheEdgeAndAgreesAcrossBandsAndTiles)
{
    const AlphaScene& scene = TheAlphaScene(false);
    const int radius = 4;
    const Weights weights = Refined(scene, radius, 24);
    // EdgeReach is how far from the edge a weight may differ from 0 and 255, while Reach, used in
    // Refined, is how many rows a band may read around itself.
    ExpectTheReach(scene.hard, weights, GuidedRefine(scene.width, scene.height, radius).EdgeReach());
    EXPECT_EQ(Refined(scene, radius, 1), weights);
    EXPECT_EQ(Refined(scene, radius, scene.height), weights);
    // Tiles of one column put a seam beside every pixel, so anything carried over from the
    // neighbouring column would show as a difference.
    for (const std::int32_t tile : {1, 7, 64})
        EXPECT_EQ(Refined(scene, radius, 24, tile), weights) << "tiles of " << tile;
}

TEST(GuidedRefine, DefaultRadiusFollowsThePhotosSize)
{
    // Turning the photo on its side must not change the radius, so both orientations of one size
    // are checked.
    EXPECT_EQ(GuidedRefine::DefaultRadius(6000, 4000), 8);
    EXPECT_EQ(GuidedRefine::DefaultRadius(4000, 6000), 8);
    EXPECT_EQ(GuidedRefine::DefaultRadius(640, 480), 4);
    EXPECT_EQ(GuidedRefine::DefaultRadius(9000, 6000), 12);
    EXPECT_THROW(GuidedRefine(10, 10, 0), Exception);
}

TEST(RowWindow, RowsFedOneAtATimeGiveWhatTheWholeMaskGives)
{
    const AlphaScene& scene = TheAlphaScene(false);
    const GuidedRefine refine(scene.width, scene.height, 4);
    const Soften soften(scene.width, scene.height, 6);
    const auto whole = [&](std::int32_t y) { return scene.hard.Row(y); };
    const PhotoRowSource photo = [&](std::int32_t y) {
        return scene.photo.data() + static_cast<std::size_t>(y) * scene.width;
    };
    for (const std::int32_t band : {1, 16, 1000}) {
        for (const bool refining : {false, true}) {
            const std::int32_t reach = refining ? refine.Reach() : soften.Reach();
            // The last argument is true for the refinement, the step that also reads the photo's
            // rows back from the window.
            RowWindow window(scene.width, scene.height, reach, band, refining);
            Weights streamed(scene.alpha.size()), expected(scene.alpha.size());
            std::int32_t made = 0;
            for (std::int32_t y = 0; y < scene.height; ++y) {
                window.Add(scene.hard.Row(y), photo(y));
                // One added row can complete several bands, so this has to be a loop. With a reach
                // of 6 and bands of one row, the last seven bands all wait for the image's last
                // row. Each band is made before the next Add, which may overwrite rows it reads.
                while (const auto next = window.NextBand()) {
                    ASSERT_EQ(next->first, made);
                    // All the rows below the band that the step may read must have come in
                    // already; near the bottom the image's height takes the place of the reach.
                    ASSERT_GE(window.RowsAdded(), std::min(next->first + next->rows + reach, scene.height));
                    std::uint8_t* out = streamed.data() + static_cast<std::size_t>(next->first) * scene.width;
                    if (refining)
                        refine.MakeRows(next->first, next->rows, window.Mask(), window.Photo(), out);
                    else
                        soften.MakeRows(next->first, next->rows, window.Mask(), out);
                    made += next->rows;
                }
            }
            // Without this check a band that never came would show only as zeros in the comparison
            // below.
            ASSERT_EQ(made, scene.height);
            if (refining)
                refine.MakeRows(0, scene.height, whole, photo, expected.data());
            else
                soften.MakeRows(0, scene.height, whole, expected.data());
            EXPECT_EQ(streamed, expected) << (refining ? "refined" : "softened") << " in bands of " << band;
        }
    }
}

TEST(RowWindow, RefusesARowThatWouldOverwriteOneStillNeeded)
{
    MaskBits mask(10, 20);
    RowWindow window(10, 20, 2, 4, false);
    // Eight rows are one band of 4 with a reach of 2 on either side. The first band, rows 0 to 3,
    // has not been taken yet, so row 0 is still needed when row 8 arrives.
    for (int y = 0; y < 8; ++y) window.Add(mask.Row(y));
    EXPECT_THROW(window.Add(mask.Row(8)), std::logic_error);
    // Once the first band is taken, the next one, rows 4 to 7, reads from row 2 on, so rows 0 and
    // 1 can give way to new ones.
    ASSERT_TRUE(window.NextBand());
    EXPECT_NO_THROW(window.Add(mask.Row(8)));
}

TEST(EdgeSteps, TinyImagesComeOutWhole)
{
    // Narrower and lower than a cell, a reach or a word: every step writes every pixel, the
    // same whatever the output held before.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {2, 9}, {65, 1}}) {
        // Only the corner pixel is kept, so the single-pixel image is all kept and the others are
        // nearly empty. The size 65 x 1 puts one pixel in a second word.
        MaskBits mask(width, height);
        mask.SetWhite(0, 0, true);
        const std::vector<TColor32> photo(static_cast<std::size_t>(width) * height, 0xFFC82820u);
        const auto rows = [&](std::int32_t y) { return mask.Row(y); };
        const auto colours = [&](std::int32_t y) { return photo.data() + static_cast<std::size_t>(y) * width; };
        const auto both_fills = [&](const std::function<void(std::uint8_t*)>& make) {
            // A pixel that a step leaves unwritten, or adds to, shows up as a difference between
            // the array filled with 7 and the one filled with 200.
            Weights first(photo.size(), 7), second(photo.size(), 200);
            make(first.data());
            make(second.data());
            EXPECT_EQ(first, second) << width << " x " << height;
            return first;
        };
        const Weights softened =
            both_fills([&](std::uint8_t* out) { Soften(width, height, 10).MakeRows(0, height, rows, out); });
        const Weights refined = both_fills(
            [&](std::uint8_t* out) { GuidedRefine(width, height, 8).MakeRows(0, height, rows, colours, out); });
        EXPECT_GT(softened[0], 0);
        // In the single-pixel image the only pixel is kept and there is nothing else to blend
        // with, so the refinement has to leave it at full weight.
        if (width * height == 1) {
            EXPECT_EQ(refined[0], 255);
        }
        MaskBits grown(width, height);
        // A distance of 1000 is more than any of these images' diagonals, so the one kept corner
        // has to fill the whole image.
        DistanceMorph(width, height, DistanceMorph::Direction::grow, 1000).MakeRows(0, height, rows, grown.Row(0));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) EXPECT_TRUE(grown.White(x, y)) << x << "," << y;
    }
}

}  // namespace
