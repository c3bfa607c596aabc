// Several ranges, kept and excluded, with hard and soft edges.
#include "engine/selection/Feather.h"
#include "engine/selection/GreyRule.h"
#include "engine/selection/RangeSelection.h"
#include "engine/selection/OneRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Holds SelectionScanner to several kept and excluded ranges at once, against three yardsticks:
// the one-range scan, the plain membership rules and weights worked out by hand. WeightsOf takes
// the weights from one scanner and then checks the mask and picture of a second against them, so a
// test that calls it covers both kinds of output. Explain is checked for the same weights and for
// the range that decided them.
TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::vector<TColor32> RandomPixels(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TColor32> pixels(count);
    for (TColor32& c : pixels) c = 0xFF000000u | (random() & 0xFFFFFFu);
    // A random colour is seldom a grey, and greys have no hue, so 64 of them from 0 to 252 are put
    // in by hand. The loop does not look at count: callers have to ask for at least 64 pixels.
    for (int i = 0; i < 64; ++i) pixels[static_cast<std::size_t>(i)] = MakeGrey32(i * 4, 255);
    return pixels;
}

// The two outputs of one scan, kept together so that a single == compares both.
struct Images {
    std::vector<TColor32> mask, picture;
    bool operator==(const Images&) const = default;
};

Images Scanned(const std::vector<TColor32>& pixels, const RangeSelection& selection)
{
    // The scanner writes through bare pointers, so both vectors need their full size beforehand.
    Images images{std::vector<TColor32>(pixels.size()), std::vector<TColor32>(pixels.size())};
    SelectionScanner(selection).Scan(pixels.data(), pixels.size(), images.mask.data(), images.picture.data());
    return images;
}

// Gives the weights as int, which lets tests compare them with plain lists of numbers. The checks
// inside are EXPECTs, so a wrong image is reported with its pixel in hex and the weights still
// come back.
std::vector<int> WeightsOf(const std::vector<TColor32>& pixels, const RangeSelection& selection)
{
    SelectionScanner scanner(selection);
    std::vector<std::uint8_t> weights(pixels.size());
    scanner.Weights(pixels.data(), pixels.size(), weights.data());
    const Images images = Scanned(pixels, selection);
    std::vector<int> result;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(images.mask[i], MaskOfWeight(weights[i])) << std::hex << pixels[i];
        EXPECT_EQ(images.picture[i], Blend(pixels[i], weights[i])) << std::hex << pixels[i];
        result.push_back(weights[i]);
    }
    return result;
}

}  // namespace

// One box or hue range and nothing excluded: the one-range scans, byte for byte.
TEST(RangeSelection, OneRangeScansAsTheOneRangeScanDoes)
{
    const std::vector<TColor32> pixels = RandomPixels(5003, 7);
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const struct {
        ColourRangeKind range;
        int feather;
    } cases[] = {
        {ColourBox{{128, 64, 200}, {60, 90, 120}}, 0},
        {ColourBox{{128, 64, 200}, {30, 30, 30}}, 20},
        {ColourBox{{lowest, 300, -40}, {255, 255, 255}}, 255},
        {HueRange{20, 15, 20}, 0},
        {HueRange{350, 30, 0}, 7},
    };
    for (const auto& c : cases) {
        const OneRange one = OneRangeOf(c.range, c.feather);
        Images expected{std::vector<TColor32>(pixels.size()), std::vector<TColor32>(pixels.size())};
        ScanOneRange(pixels.data(), pixels.size(), one, expected.mask.data(), expected.picture.data());
        EXPECT_EQ(Scanned(pixels, {{c.range}, {}, c.feather}), expected) << c.feather;
        const std::vector<int> weights = WeightsOf(pixels, {{c.range}, {}, c.feather});
        for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(expected.mask[i], MaskOfWeight(weights[i]));
    }
}

// Without a feather: in any kept range and in no excluded one, by the rule of each kind.
TEST(RangeSelection, KeptInAnyKeptRangeUnlessInAnExcludedOne)
{
    std::vector<TColor32> pixels = RandomPixels(20011, 3);
    // near_skin lies wholly inside skin (red 207..223 within 170..230, and likewise for green and
    // blue), so whatever it excludes would otherwise have been kept.
    const ColourBox skin{{200, 150, 120}, {30, 30, 30}}, sky{{60, 120, 220}, {50, 40, 30}},
        near_skin{{215, 160, 130}, {8, 8, 8}};
    const HueRange greens{120, 20, 30}, yellows{60, 5, 50};
    const PerceptualRange red{{200, 40, 40}, 12};
    // Pixels near each range, so that every rule meets both sides of its edge.
    std::mt19937 random(9);
    // Starts at 64 to leave the greys alone and stops at 4000 so that the rest stays spread over
    // all colours. The six bases take turns, and each channel moves by -30 to 30 levels, clamped
    // to 0..255.
    for (std::size_t i = 64; i < 4000; ++i) {
        const TColor32 base = std::vector<TColor32>{Rgb(200, 150, 120), Rgb(60, 120, 220), Rgb(210, 160, 125),
                                                    Rgb(40, 200, 50),   Rgb(200, 200, 30), Rgb(200, 40, 40)}[i % 6];
        const auto near = [&](int level) { return std::clamp(level + static_cast<int>(random() % 61) - 30, 0, 255); };
        pixels[i] = Rgb(near(RedOf32(base)), near(GreenOf32(base)), near(BlueOf32(base)));
    }
    const RangeSelection selection{{skin, sky, greens, red}, {near_skin, yellows}, 0};
    const LabColour red_lab = LabOf(Rgb(200, 40, 40));
    const auto in_box = [](TColor32 c, const ColourBox& box) { return InRange(c, box.centre, box.thresholds); };
    const Images images = Scanned(pixels, selection);
    int kept = 0, excluded = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const TColor32 c = pixels[i];
        // The expected answer, written with one test for each range; the perceptual range includes
        // its edge, a difference of exactly 12.
        const bool in_kept =
            in_box(c, skin) || in_box(c, sky) || InHueRange(c, greens) || DeltaE2000(red_lab, LabOf(c)) <= 12;
        const bool in_excluded = in_box(c, near_skin) || InHueRange(c, yellows);
        const bool in = in_kept && !in_excluded;
        ASSERT_EQ(images.mask[i], in ? mask_white : mask_black) << std::hex << c;
        ASSERT_EQ(images.picture[i], in ? c : GreyValue(c)) << std::hex << c;
        kept += in;
        // Counts only pixels that a kept range had and an excluded one took away, not every pixel
        // in an excluded range.
        excluded += in_kept && in_excluded;
    }
    // Without these lower bounds the loop could pass on pixels that hardly ever meet a kept range
    // or an exclusion.
    EXPECT_GT(kept, 500);
    EXPECT_GT(excluded, 20);
}

// Two kept boxes and one excluded, each of one colour (thresholds 0), feather 3: a channel
// 1, 2, 3 levels off weighs 191, 128, 64, and 4 or more levels off nothing.
//   blue   K1 (100)   K2 (103)   X (104)    K = max     X     K (255 - X) / 255
//   100    255        64         0          255         0     255
//   101    191        128        64         191         64    143
//   102    128        191        128        191         128   95
//   103    64         255        191        255         191   64
//   104    0          191        255        191         255   0
//   108    0          0          0          0           0     0
TEST(RangeSelection, FeatherTakesTheLargestKeptWeightTimesWhatTheExcludedLeave)
{
    const RangeSelection selection{{ColourBox{{100, 100, 100}, {0, 0, 0}}, ColourBox{{100, 100, 103}, {0, 0, 0}}},
                                   {ColourBox{{100, 100, 104}, {0, 0, 0}}},
                                   3};
    // Only blue differs, so it alone sets each excess. The last pixel is 8, 5 and 4 levels from
    // the three centres, just past the feather of even the nearest.
    const std::vector<TColor32> pixels = {Rgb(100, 100, 100), Rgb(100, 100, 101), Rgb(100, 100, 102),
                                          Rgb(100, 100, 103), Rgb(100, 100, 104), Rgb(100, 100, 108)};
    EXPECT_EQ(WeightsOf(pixels, selection), (std::vector<int>{255, 143, 95, 64, 0, 0}));

    SelectionScanner scanner(selection);
    // Blue 102 is 2 levels from the first kept box, 1 from the second and 2 from the excluded one:
    // 128, 191 and 128. The combined weight is 191 * 127 / 255 = 95.1, so 95.
    const PixelVerdict verdict = scanner.Explain(Rgb(100, 100, 102));
    ASSERT_EQ(verdict.kept.size(), 2u);
    ASSERT_EQ(verdict.excluded.size(), 1u);
    EXPECT_EQ(verdict.kept[0].excess, 2);
    EXPECT_EQ(verdict.kept[0].weight, 128);
    EXPECT_EQ(verdict.kept[1].weight, 191);
    EXPECT_EQ(verdict.excluded[0].weight, 128);
    // An index into verdict.kept: the second box decides, as its 191 beats the 128 of the first.
    EXPECT_EQ(verdict.deciding_kept, 1u);
    EXPECT_EQ(verdict.deciding_excluded, 0u);
    EXPECT_EQ(verdict.kept_weight, 191);
    EXPECT_EQ(verdict.excluded_weight, 128);
    EXPECT_EQ(verdict.weight, 95);
    // Both kept boxes weigh 0 here, so none of them may be named as deciding.
    EXPECT_FALSE(scanner.Explain(Rgb(100, 100, 108)).deciding_kept);
}

// The combined weight is K (255 - X) / 255 rounded, for every pair of weights.
TEST(RangeSelection, CombinedWeightRoundsTheProduct)
{
    // The expected value rounds in whole numbers: doubling the product and adding 255 before
    // dividing by 510 adds one half. For 191 and 128 that is (48514 + 255) / 510 = 95. As 255 is
    // odd, the exact quotient never falls halfway.
    for (int kept = 0; kept < 256; ++kept)
        for (int excluded = 0; excluded < 256; ++excluded)
            ASSERT_EQ(CombinedWeight(kept, excluded), (kept * (255 - excluded) * 2 + 255) / 510)
                << kept << " " << excluded;
}

TEST(RangeSelection, ExplainGivesTheDifferenceOfPerceptualRanges)
{
    // Threshold 5 and feather 4: a difference of 5.44 is 0.44 too far, which leaves 1 - 0.44 / 5,
    // about 0.91 of the full weight.
    SelectionScanner scanner({{PerceptualRange{{200, 40, 40}, 5}}, {}, 4});
    const TColor32 c = Rgb(215, 60, 45);  // 5.44 from the centre: on the soft edge
    const PixelVerdict verdict = scanner.Explain(c);
    const double delta_e = DeltaE2000(LabOf(Rgb(200, 40, 40)), LabOf(c));
    ASSERT_TRUE(verdict.kept[0].delta_e);
    // Exact equality of doubles: Explain has to report the very value DeltaE2000 gives, not an
    // approximation.
    EXPECT_EQ(*verdict.kept[0].delta_e, delta_e);
    EXPECT_EQ(verdict.kept[0].excess, std::max(delta_e - 5, 0.0));
    EXPECT_EQ(verdict.weight, WeightOf(delta_e - 5, 4));
    EXPECT_GT(verdict.weight, 0);
    EXPECT_LT(verdict.weight, 255);
    // Here 0 is the index of the only kept range, not a sign that none decided.
    EXPECT_EQ(verdict.deciding_kept, 0u);
}

// Nothing kept: every pixel grey, whatever is excluded.
TEST(RangeSelection, NoKeptRangeKeepsNothing)
{
    const std::vector<TColor32> pixels = RandomPixels(100, 1);
    // Hue 0 +- 180 with no saturation limit takes in every colour that has a hue, so the exclusion
    // is as wide as a hue range gets while there is nothing to take away from.
    EXPECT_EQ(WeightsOf(pixels, {{}, {HueRange{0, 180, 0}}, 5}), std::vector<int>(pixels.size(), 0));
}

// The reason that comes with a verdict: each channel of a box, both halves of a hue range, and
// by how much the pixel misses, from the range's own rule.
TEST(RangeSelection, ExplainSaysWhyEachRangeDecidesAsItDoes)
{
    SelectionScanner scanner({{ColourBox{{200, 60, 40}, {10, 20, 30}}, HueRange{20, 15, 50}}, {}, 0});
    const PixelVerdict verdict = scanner.Explain(Rgb(215, 45, 40));
    const std::vector<ChannelStanding>& channels = verdict.kept[0].channels;
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].value, 215);
    EXPECT_EQ(channels[0].distance, 15);
    EXPECT_EQ(channels[0].beyond, 5);
    EXPECT_EQ(channels[1].distance, 15);
    EXPECT_EQ(channels[1].beyond, -5);
    EXPECT_EQ(channels[2].beyond, -30);
    EXPECT_FALSE(verdict.kept[0].hue);

    // Hue 2 degrees: 3 beyond the width of 15 round 20; saturation 81.4 % is enough.
    ASSERT_TRUE(verdict.kept[1].hue);
    const HueStanding& hue = *verdict.kept[1].hue;
    EXPECT_NEAR(*hue.hue, 60.0 * 5 / 175, 1e-12);
    EXPECT_NEAR(hue.beyond_width, 20 - 60.0 * 5 / 175 - 15, 1e-12);
    EXPECT_FALSE(hue.within_width);
    EXPECT_TRUE(hue.saturation_enough);
    EXPECT_EQ(verdict.kept[1].excess, hue.beyond_width);

    // Exactly on the edge of the width, which the whole-number rule keeps; a grey has no hue.
    const HueStanding edge = *SelectionScanner({{HueRange{0, 15, 0}}, {}, 0}).Explain(Rgb(240, 60, 0)).kept[0].hue;
    EXPECT_TRUE(edge.within_width);
    const HueStanding grey = *SelectionScanner({{HueRange{0, 15, 60}}, {}, 0}).Explain(Rgb(90, 90, 90)).kept[0].hue;
    EXPECT_FALSE(grey.hue);
    EXPECT_EQ(grey.short_of_saturation, 60);
    EXPECT_FALSE(grey.saturation_enough);
}

// The grey of a luma rule is the formula's, rounded half up, for every colour; the picture made
// again from the mask blends each pixel with it as the scans blend with the window's grey, which
// the average rule gives back byte for byte.
TEST(GreyRule, LumaLevelsAreTheFormulasAndBlendAsTheScansDo)
{
    const struct {
        GreyRule rule;
        double red, green, blue;
    } rules[] = {{GreyRule::luma, 299, 587, 114}, {GreyRule::luma709, 2126, 7152, 722}};
    std::vector<TColor32> colours(1u << 24), black(colours.size(), mask_black), picture(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | static_cast<TColor32>(i);
    for (const auto& r : rules) {
        const double scale = r.red + r.green + r.blue;
        RegreyPicture(colours.data(), black.data(), colours.size(), r.rule, picture.data());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const TColor32 c = colours[i];
            const int level = static_cast<int>(
                std::floor((r.red * RedOf32(c) + r.green * GreenOf32(c) + r.blue * BlueOf32(c)) / scale + 0.5));
            wrong += picture[i] != MakeGrey32(level, 255) || GreyLevel(c, r.rule) != level;
        }
        EXPECT_EQ(wrong, 0u) << static_cast<int>(r.rule);
    }

    // Soft weights: the average rule gives the scan's own picture; a luma the same blend.
    RangeSelection selection;
    selection.kept.push_back(ColourBox{{200, 60, 40}, {30, 30, 30}});
    selection.feather = 60;
    SelectionScanner scanner(selection);
    std::vector<TColor32> source;
    for (std::uint32_t i = 0; i < 4096; ++i) source.push_back(0xFF000000u | (i * 2654435761u >> 8));
    std::vector<TColor32> mask(source.size()), scanned(source.size()), again(source.size());
    scanner.Scan(source.data(), source.size(), mask.data(), scanned.data());
    RegreyPicture(source.data(), mask.data(), source.size(), GreyRule::average, again.data());
    EXPECT_EQ(again, scanned);
    RegreyPicture(source.data(), mask.data(), source.size(), GreyRule::luma, again.data());
    std::size_t soft = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const int w = BlueOf32(mask[i]), level = GreyLevel(source[i], GreyRule::luma);
        const auto mix = [&](int channel) { return (level * (255 - w) + channel * w + 127) / 255; };
        soft += w > 0 && w < 255;
        EXPECT_EQ(again[i], 0xFF000000u | static_cast<TColor32>(mix(RedOf32(source[i]))) << 16 |
                                static_cast<TColor32>(mix(GreenOf32(source[i]))) << 8 |
                                static_cast<TColor32>(mix(BlueOf32(source[i]))))
            << i;
    }
    EXPECT_GT(soft, 100u);
}
