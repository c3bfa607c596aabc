// The kept region from two looks at the rows: clean-up, seeded regions and the soft edge.
#include "engine/selection/Feather.h"
#include "engine/regions/KeptRegions.h"
#include "engine/mask/MaskBits.h"
#include "engine/mask/MaskCleanup.h"
#include "engine/selection/OneRange.h"
#include "tests/engine/ReferenceFeather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <thread>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Smooth colour with noise: blobs, specks and holes for any range near its colours.
TBitmap32 Blotchy(std::int32_t width, std::int32_t height, unsigned seed)
{
    TBitmap32 image;
    image.SetSize(width, height);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const auto level = [&](double wave) {
                return std::clamp(static_cast<int>(128 + 100 * wave) + static_cast<int>(random() % 41) - 20, 0, 255);
            };
            image.WritePixel(x, y,
                             Rgb(level(std::sin(x / 7.0)), level(std::cos(y / 5.0)), level(std::sin((x + y) / 9.0))));
        }
    return image;
}

struct Outputs {
    TBitmap32 mask, picture;
    std::unique_ptr<KeptRegions> regions;
};

// Both looks, the rows handed over a few at a time, the ranges' bits forgotten between them
// unless asked after; in two parts, the lower half's rows come
// from a second thread at the same time as the upper half's, in both looks.
Outputs Regions(const TBitmap32& source, const RangeSelection& selection, bool clean,
                const std::vector<PixelPoint>& seeds, int parts = 1, bool forget_ranges = true)
{
    Outputs out;
    out.regions = std::make_unique<KeptRegions>(source.Width(), source.Height(), selection,
                                                FirstLookPlan{parts, !seeds.empty(), clean});
    const auto add_rows = [&](std::int32_t first, std::int32_t end, int part) {
        for (std::int32_t y = first; y < end; y += 3)
            out.regions->AddRows(y, std::min(3, end - y), source.ScanLine(y), part);
    };
    const std::int32_t split = parts == 2 ? source.Height() / 2 : source.Height();
    std::thread lower([&] { add_rows(split, source.Height(), 1); });
    add_rows(0, split, 0);
    lower.join();
    out.regions->Settle(clean);
    if (!seeds.empty()) out.regions->KeepSeeded(seeds);
    out.mask.SetSize(source.Width(), source.Height());
    out.picture.SetSize(source.Width(), source.Height());
    out.regions->MakeReady();
    // A hard edge's outputs come from the region alone.
    if (forget_ranges) out.regions->ForgetRanges();
    const auto make_rows = [&](std::int32_t first, std::int32_t end, int part) {
        for (std::int32_t y = first; y < end; y += 5)
            out.regions->MakeRows(y, std::min(5, end - y), source.ScanLine(y), out.mask.ScanLine(y),
                                  out.picture.ScanLine(y), part);
    };
    std::thread lower_made([&] { make_rows(split, source.Height(), 1); });
    make_rows(0, split, 0);
    lower_made.join();
    return out;
}

bool Same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

}  // namespace

// One box or hue range: what Go and Filter make, and the plain soft edge with a feather.
TEST(KeptRegions, OneRangeCleanedIsWhatFilterMakes)
{
    const TBitmap32 source = Blotchy(97, 61, 3);
    const struct {
        ColourRangeKind range;
        int feather;
    } cases[] = {{ColourBox{{200, 120, 128}, {50, 60, 70}}, 0},
                 {ColourBox{{200, 120, 128}, {40, 50, 60}}, 25},
                 {HueRange{30, 40, 10}, 0},
                 {HueRange{30, 40, 10}, 12}};
    for (const auto& c : cases) {
        const OneRange one = OneRangeOf(c.range, c.feather);
        OneRange hard = one;
        hard.feather = 0;
        TBitmap32 mask, picture;
        mask.SetSize(source.Width(), source.Height());
        picture.SetSize(source.Width(), source.Height());
        ScanOneRange(source.Bits(), source.PixelCount(), hard, mask.Bits(), picture.Bits());
        const std::vector<TColor32> scanned(mask.Bits(), mask.Bits() + mask.PixelCount());
        CleanMask(mask);
        EXPECT_FALSE(std::equal(scanned.begin(), scanned.end(), mask.Bits())) << "the clean-up changed nothing";
        if (c.feather > 0)
            reference::FeatherKeptRegion(source, one, mask, picture);
        else
            ApplyMask(source, mask, picture);

        if (c.feather > 0) {
            EXPECT_TRUE(std::any_of(mask.Bits(), mask.Bits() + mask.PixelCount(),
                                    [](TColor32 m) { return m != mask_white && m != mask_black; }));
        }
        const Outputs out = Regions(source, {{c.range}, {}, c.feather}, true, {});
        EXPECT_TRUE(Same(out.mask, mask)) << c.feather;
        EXPECT_TRUE(Same(out.picture, picture)) << c.feather;
    }
}

// Several ranges with the hard rule: the pixels of the region, cleaned and cut down to the
// seeded regions where asked, found in the whole mask, are kept and every other is grey.
TEST(KeptRegions, SeveralRangesHardAreTheWholeMasksRegion)
{
    const TBitmap32 source = Blotchy(131, 90, 5);
    const RangeSelection selection{
        {ColourBox{{200, 120, 128}, {50, 60, 70}}, HueRange{30, 40, 10}}, {ColourBox{{200, 120, 128}, {8, 8, 8}}}, 0};
    TBitmap32 scanned, scanned_picture;
    scanned.SetSize(source.Width(), source.Height());
    scanned_picture.SetSize(source.Width(), source.Height());
    SelectionScanner(selection).Scan(source.Bits(), source.PixelCount(), scanned.Bits(), scanned_picture.Bits());
    TBitmap32 cleaned;
    cleaned.Assign(&scanned);
    CleanMask(cleaned);
    // The first pixel and the last that both the ranges and the clean-up keep.
    std::vector<PixelPoint> kept_by_both;
    for (std::int32_t y = 0; y < source.Height(); ++y)
        for (std::int32_t x = 0; x < source.Width(); ++x)
            if (scanned.ReadPixel(x, y) == mask_white && cleaned.ReadPixel(x, y) == mask_white)
                kept_by_both.push_back({x, y});
    ASSERT_FALSE(kept_by_both.empty());
    for (const bool clean : {false, true})
        for (const std::vector<PixelPoint>& seeds :
             {std::vector<PixelPoint>{}, std::vector<PixelPoint>{kept_by_both.front(), kept_by_both.back()}}) {
            SCOPED_TRACE(testing::Message() << "clean " << clean << ", seeds " << seeds.size());
            MaskBits region = PackMask(clean ? cleaned : scanned);
            if (!seeds.empty()) KeepSeededRegions(region, seeds);
            EXPECT_EQ(region == PackMask(scanned), !clean && seeds.empty());

            const Outputs out = Regions(source, selection, clean, seeds);
            for (std::int32_t y = 0; y < source.Height(); ++y)
                for (std::int32_t x = 0; x < source.Width(); ++x) {
                    const TColor32 c = source.ReadPixel(x, y);
                    const bool kept = region.White(x, y);
                    ASSERT_EQ(out.mask.ReadPixel(x, y), kept ? mask_white : mask_black) << x << "," << y;
                    ASSERT_EQ(out.picture.ReadPixel(x, y), kept ? c : GreyValue(c)) << x << "," << y;
                }
        }
}

// The first look in two parts at once makes what it makes in one.
TEST(KeptRegions, AFirstLookInTwoPartsMakesWhatOnePartMakes)
{
    const TBitmap32 source = Blotchy(131, 90, 5);
    RangeSelection selection{
        {ColourBox{{200, 120, 128}, {50, 60, 70}}, HueRange{30, 40, 10}}, {ColourBox{{200, 120, 128}, {8, 8, 8}}}, 0};
    const Outputs unseeded = Regions(source, selection, true, {});
    std::vector<PixelPoint> seeds;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(source.PixelCount()) && seeds.empty(); ++i)
        if (unseeded.regions->InRegion(i % source.Width(), i / source.Width()))
            seeds.push_back({i % source.Width(), i / source.Width()});
    for (const int feather : {0, 12})
        for (const bool clean : {false, true})
            for (const bool seeded : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "feather " << feather << ", clean " << clean << ", seeded " << seeded);
                selection.feather = feather;
                const std::vector<PixelPoint> some = seeded ? seeds : std::vector<PixelPoint>{};
                const Outputs one = Regions(source, selection, clean, some);
                const Outputs two = Regions(source, selection, clean, some, 2);
                EXPECT_TRUE(Same(one.mask, two.mask));
                EXPECT_TRUE(Same(one.picture, two.picture));
            }
}

// Two kept squares and a speck; one seed in the left square. With a feather of 3, the soft
// pixels (blue 101, one level beyond) beside the left square weigh 191, and those beside the
// right square and the speck nothing.
//   K K 1 . 1 K K 1      K: blue 100, kept   1: blue 101   .: blue 200
//   K K 1 . 1 K K .
//   . . . . . . . 1
//   1 K 1 . . . . .      a speck with a soft pixel either side
TEST(KeptRegions, OnlyTheSeededRegionIsKeptAndGetsASoftEdge)
{
    const char* rows[] = {"KK1.1KK1", "KK1.1KK.", ".......1", "1K1....."};
    TBitmap32 source;
    source.SetSize(8, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 8; ++x) {
            const char kind = rows[y][x];
            source.WritePixel(x, y, Rgb(100, 100, kind == 'K' ? 100 : kind == '1' ? 101 : 200));
        }
    const ColourBox box{{100, 100, 100}, {0, 0, 0}};
    const Outputs hard = Regions(source, {{box}, {}, 0}, false, {{1, 1}}, 1, false);
    const Outputs soft = Regions(source, {{box}, {}, 3}, false, {{0, 0}});
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 8; ++x) {
            const bool left = x < 2 && y < 2;
            const int weight = left ? 255 : (x == 2 && y < 2) ? 191 : 0;
            EXPECT_EQ(hard.mask.ReadPixel(x, y), left ? mask_white : mask_black) << x << "," << y;
            EXPECT_EQ(soft.mask.ReadPixel(x, y), MaskOfWeight(weight)) << x << "," << y;
            EXPECT_EQ(soft.picture.ReadPixel(x, y), Blend(source.ReadPixel(x, y), weight)) << x << "," << y;
        }
    // The right square is kept by the range, but its region holds no seed.
    EXPECT_TRUE(hard.regions->KeptByRanges(5, 0));
    EXPECT_FALSE(hard.regions->InRegion(5, 0));
    EXPECT_TRUE(hard.regions->InRegion(0, 1));
}

// A hole of an excluded colour in a kept field: the clean-up fills it, and a filled pixel
// weighs 255 whatever the exclusion says; a kept pixel keeps the weight the ranges give it.
TEST(KeptRegions, WhatTheCleanUpFillsWeighs255)
{
    TBitmap32 source;
    source.SetSize(5, 5);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 5; ++x) source.WritePixel(x, y, Rgb(100, 100, 100));
    source.WritePixel(2, 2, Rgb(100, 100, 110));  // excluded
    source.WritePixel(0, 0, Rgb(100, 100, 106));  // kept, but 4 levels from the excluded colour
    const RangeSelection selection{
        {ColourBox{{100, 100, 100}, {0, 0, 10}}}, {ColourBox{{100, 100, 110}, {0, 0, 0}}}, 5};
    const Outputs out = Regions(source, selection, true, {});
    EXPECT_EQ(out.mask.ReadPixel(2, 2), mask_white);
    EXPECT_EQ(out.mask.ReadPixel(1, 1), mask_white);
    EXPECT_EQ(out.mask.ReadPixel(0, 0), MaskOfWeight(CombinedWeight(255, WeightOf(4, 5))));
}
