// Soft edges of a hard mask: softened over a radius, and refined with the photo as its guide,
// measured against scenes whose true alpha is known.
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/RowWindow.h"
#include "engine/edges/Soften.h"
#include "engine/selection/Feather.h"
#include "tests/engine/AlphaScenes.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

using Weights = std::vector<std::uint8_t>;

// Made in bands of `band` rows, each from only the rows within the step's reach.
Weights InBands(const MaskBits& mask, std::int32_t reach, std::int32_t band,
                const std::function<void(std::int32_t, std::int32_t, const MaskRowSource&, std::uint8_t*)>& make)
{
    Weights weights(static_cast<std::size_t>(mask.Width()) * mask.Height());
    for (std::int32_t first = 0; first < mask.Height(); first += band) {
        const std::int32_t rows = std::min(band, mask.Height() - first);
        const RowSpan span = RowsRead(first, rows, reach, mask.Height());
        const auto source = [&](std::int32_t y) {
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

Weights Refined(const AlphaScene& scene, int radius, std::int32_t band)
{
    const GuidedRefine refine(scene.width, scene.height, radius);
    const PhotoRowSource photo = [&](std::int32_t y) {
        return scene.photo.data() + static_cast<std::size_t>(y) * scene.width;
    };
    return InBands(scene.hard, refine.Reach(), band, [&](auto first, auto rows, const auto& source, auto* out) {
        refine.MakeRows(first, rows, source, photo, out);
    });
}

// Whether any pixel within `reach` columns and rows of (x, y), the border going on past the
// image, is kept (or, with `kept` false, is not).
bool AnyWithin(const MaskBits& mask, int x, int y, int reach, bool kept)
{
    for (int v = y - reach; v <= y + reach; ++v)
        for (int u = x - reach; u <= x + reach; ++u)
            if (mask.White(std::clamp(u, 0, mask.Width() - 1), std::clamp(v, 0, mask.Height() - 1)) == kept)
                return true;
    return false;
}

// Weights above 0 only within `reach` of kept pixels, below 255 only within it of pixels that
// are not kept: 0 and 255 exactly away from the edge.
void ExpectTheReach(const MaskBits& mask, const Weights& weights, int reach)
{
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) {
            const int weight = weights[static_cast<std::size_t>(y) * mask.Width() + x];
            const bool near_kept = AnyWithin(mask, x, y, reach, true), near_not = AnyWithin(mask, x, y, reach, false);
            ASSERT_TRUE(near_kept || weight == 0) << x << "," << y << " weighs " << weight;
            ASSERT_TRUE(near_not || weight == 255) << x << "," << y << " weighs " << weight;
        }
}

TEST(Soften, ReachesNoFartherThanItsRadiusAndIsExactAwayFromTheEdge)
{
    const AlphaScene scene = MakeAlphaScene(false);
    for (const int radius : {1, 2, 5, 10}) {
        const Weights weights = Softened(scene.hard, radius, 16);
        ExpectTheReach(scene.hard, weights, radius);
        EXPECT_EQ(Softened(scene.hard, radius, 1), weights) << "bands of one row, radius " << radius;
        EXPECT_EQ(Softened(scene.hard, radius, scene.height), weights) << "one band, radius " << radius;
    }
}

TEST(Soften, AStraightEdgeFallsThroughHalfWayAtTheEdge)
{
    // Kept left of column 40, of a width that the border does not reach.
    MaskBits mask(100, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mask.SetWhite(x, y, true);
    const Weights weights = Softened(mask, 10, 30);
    for (int y : {0, 15, 29}) {
        const std::uint8_t* row = weights.data() + static_cast<std::size_t>(y) * 100;
        for (int d = 0; d < 11; ++d) {
            EXPECT_NEAR(row[39 - d] + row[40 + d], 255, 1) << "symmetric about the edge, " << d << " from it";
            EXPECT_GE(row[38 - d], row[39 - d]) << "falls to the right";
        }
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
    double sum = 0;
    for (std::size_t i = 0; i < scene.alpha.size(); ++i) sum += std::abs(weight(i) - scene.alpha[i]);
    return sum;
}

// The smaller error of the hard edge and of the best feather of any width.
double BestPlainError(const AlphaScene& scene)
{
    double best = ErrorOf(scene, [&](std::size_t i) { return scene.excess[i] == 0 ? 255 : 0; });
    for (int feather = 1; feather <= 200; feather += feather < 20 ? 1 : 5)
        best = std::min(best, ErrorOf(scene, [&](std::size_t i) { return WeightOf(scene.excess[i], feather); }));
    return best;
}

TEST(GuidedRefine, ComesNearerTheTrueAlphaThanAnyHardOrLinearEdge)
{
    for (const bool plain : {false, true}) {
        const AlphaScene scene = MakeAlphaScene(plain);
        const double plain_error = BestPlainError(scene);
        for (const int radius : {4, 8}) {
            const Weights weights = Refined(scene, radius, 32);
            const double ratio = ErrorOf(scene, [&](std::size_t i) { return weights[i]; }) / plain_error;
            std::printf("%s, refine %d: %.3f of the best hard or linear edge's error\n",
                        plain ? "sub-pixel outline" : "hair and blur", radius, ratio);
            EXPECT_LE(ratio, 0.65) << (plain ? "outline" : "hair and blur") << ", radius " << radius;
        }
    }
}

TEST(GuidedRefine, KeepsZeroAndFullAwayFromTheEdgeAndAgreesAcrossBands)
{
    const AlphaScene scene = MakeAlphaScene(false);
    const int radius = 4;
    const Weights weights = Refined(scene, radius, 24);
    ExpectTheReach(scene.hard, weights, GuidedRefine(scene.width, scene.height, radius).EdgeReach());
    EXPECT_EQ(Refined(scene, radius, 1), weights);
    EXPECT_EQ(Refined(scene, radius, scene.height), weights);
}

TEST(GuidedRefine, DefaultRadiusFollowsThePhotosSize)
{
    EXPECT_EQ(GuidedRefine::DefaultRadius(6000, 4000), 8);
    EXPECT_EQ(GuidedRefine::DefaultRadius(4000, 6000), 8);
    EXPECT_EQ(GuidedRefine::DefaultRadius(640, 480), 2);
    EXPECT_THROW(GuidedRefine(10, 10, 0), Exception);
}

}  // namespace

TEST(RowWindow, RowsFedOneAtATimeGiveWhatTheWholeMaskGives)
{
    const AlphaScene scene = MakeAlphaScene(false);
    const GuidedRefine refine(scene.width, scene.height, 4);
    const Soften soften(scene.width, scene.height, 6);
    const auto whole = [&](std::int32_t y) { return scene.hard.Row(y); };
    const PhotoRowSource photo = [&](std::int32_t y) {
        return scene.photo.data() + static_cast<std::size_t>(y) * scene.width;
    };
    for (const std::int32_t band : {1, 16, 1000}) {
        for (const bool refining : {false, true}) {
            const std::int32_t reach = refining ? refine.Reach() : soften.Reach();
            RowWindow window(scene.width, scene.height, reach, band, refining);
            Weights streamed(scene.alpha.size()), expected(scene.alpha.size());
            std::int32_t made = 0;
            for (std::int32_t y = 0; y < scene.height; ++y) {
                window.Add(scene.hard.Row(y), photo(y));
                while (const auto next = window.NextBand()) {
                    ASSERT_EQ(next->first, made);
                    ASSERT_GE(window.RowsAdded(), std::min(next->first + next->rows + reach, scene.height));
                    std::uint8_t* out = streamed.data() + static_cast<std::size_t>(next->first) * scene.width;
                    if (refining)
                        refine.MakeRows(next->first, next->rows, window.Mask(), window.Photo(), out);
                    else
                        soften.MakeRows(next->first, next->rows, window.Mask(), out);
                    made += next->rows;
                }
            }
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
    for (int y = 0; y < 8; ++y) window.Add(mask.Row(y));
    EXPECT_THROW(window.Add(mask.Row(8)), std::logic_error);
    ASSERT_TRUE(window.NextBand());
    EXPECT_NO_THROW(window.Add(mask.Row(8)));
}
