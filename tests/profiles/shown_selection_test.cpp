// Selection by the colours a photo shows: one scene of patches stored in several colour spaces
// gives the masks that the sRGB scene gives, wherever a patch lies clearly inside or outside
// the range, while the picture keeps the stored numbers.
#include "engine/selection/Feather.h"
#include "engine/selection/RangeSelection.h"
#include "profiles/ShownPixels.h"
#include "profiles/ShownSelection.h"
#include "tests/profiles/MadeProfiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | static_cast<TColor32>(r << 16 | g << 8 | b);
}

// Patches: a coarse grid of every colour, the reds round 200,60,40, and greys.
std::vector<TColor32> Scene()
{
    std::vector<TColor32> scene;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) scene.push_back(Rgb(r, g, b));
    for (int r = 160; r <= 240; r += 4)
        for (int g = 30; g <= 90; g += 6)
            for (int b = 10; b <= 70; b += 6) scene.push_back(Rgb(r, g, b));
    for (int level = 0; level < 256; level += 5) scene.push_back(MakeGrey32(level, 255));
    return scene;
}

RangeSelection Keeping(ColourRangeKind range, int feather = 0)
{
    RangeSelection selection;
    selection.kept.push_back(range);
    selection.feather = feather;
    return selection;
}

// The sRGB colour decides the same for every colour within `margin` levels of it: a stored
// copy, rounded in another space and shown again, is decided alike.
bool Clear(SelectionScanner& plain, TColor32 c, int margin)
{
    const int weight = plain.Explain(c).weight;
    for (int dr = -margin; dr <= margin; dr += margin)
        for (int dg = -margin; dg <= margin; dg += margin)
            for (int db = -margin; db <= margin; db += margin) {
                const auto near = [](int v) { return std::clamp(v, 0, 255); };
                const TColor32 n = Rgb(near(RedOf32(c) + dr), near(GreenOf32(c) + dg), near(BlueOf32(c) + db));
                if (plain.Explain(n).weight != weight) return false;
            }
    return true;
}

struct Space {
    const char* name;
    made::Bytes icc;
};

std::vector<Space> Spaces()
{
    return {{"Adobe RGB", made::AdobeRgb()},
            {"ProPhoto", made::ProPhoto()},
            {"Display P3", made::DisplayP3()},
            {"table-based", made::TableBased()}};
}

std::shared_ptr<ShownColours> ColoursOf(const made::Bytes& icc)
{
    std::string why;
    return std::make_shared<ShownColours>(ColourProfile::FromBytes(icc, why));
}

TEST(ShownSelection, MasksAgreeAcrossSpacesAndThePictureKeepsTheStoredNumbers)
{
    const std::vector<TColor32> scene = Scene();
    const struct {
        const char* what;
        RangeSelection selection;
    } ranges[] = {
        {"box", Keeping(ColourBox{{200, 60, 40}, {25, 25, 25}})},
        {"hue", Keeping(HueRange{120, 25, 20})},
        {"delta E", Keeping(PerceptualRange{{200, 60, 40}, 10})},
    };
    for (const Space& space : Spaces()) {
        const std::vector<TColor32> stored = made::StoredIn(space.icc, scene);
        const std::shared_ptr<ShownColours> colours = ColoursOf(space.icc);
        for (const auto& range : ranges) {
            SCOPED_TRACE(std::string(space.name) + ", " + range.what);
            SelectionScanner plain(range.selection);
            ShownSelection shared(range.selection, colours);
            ShownSelectionScanner shown(shared);
            std::vector<TColor32> mask(scene.size()), picture(scene.size());
            shown.Scan(stored.data(), stored.size(), mask.data(), picture.data());
            int clear = 0, kept = 0;
            for (std::size_t i = 0; i < scene.size(); ++i) {
                const bool in = mask[i] == mask_white;
                EXPECT_EQ(picture[i], in ? stored[i] : GreyValue(stored[i]));
                if (!Clear(plain, scene[i], 3)) continue;
                ++clear;
                kept += in;
                EXPECT_EQ(in, plain.Explain(scene[i]).weight == 255) << std::hex << scene[i];
            }
            EXPECT_GT(kept, 5);
            EXPECT_GT(clear, static_cast<int>(scene.size() * 3 / 4));
        }
    }
}

// The stored numbers of a wide space decided as if they were sRGB give other masks: what the
// scan above mends.
TEST(ShownSelection, StoredNumbersAloneDecideOtherwise)
{
    const std::vector<TColor32> scene = Scene();
    const std::vector<TColor32> stored = made::StoredIn(made::ProPhoto(), scene);
    SelectionScanner plain(Keeping(ColourBox{{200, 60, 40}, {25, 25, 25}}));
    int differ = 0;
    for (std::size_t i = 0; i < scene.size(); ++i)
        differ += plain.Explain(scene[i]).weight != plain.Explain(stored[i]).weight;
    EXPECT_GT(differ, 100);
}

// Kept and excluded ranges of every kind, with hard and soft edges: each stored pixel's weight
// is what the plain per-pixel account of it says, whether settled by its block (its bounds
// worked out on one thread or four), worked out or kept from before.
TEST(ShownSelection, ScanAgreesWithThePlainAccountOfEachPixel)
{
    std::vector<TColor32> pixels = Scene();
    std::mt19937 random(11);
    for (int i = 0; i < 60000; ++i) pixels.push_back(0xFF000000u | (random() & 0xFFFFFFu));
    for (const int feather : {0, 10}) {
        RangeSelection selection;
        selection.kept = {ColourBox{{200, 60, 40}, {30, 30, 30}}, PerceptualRange{{60, 120, 200}, 12},
                          HueRange{120, 25, 20}};
        selection.excluded = {HueRange{20, 6, 20}, PerceptualRange{{210, 70, 50}, 4},
                              ColourBox{{90, 160, 90}, {8, 8, 8}}};
        selection.feather = feather;
        for (const Space& space : Spaces()) {
            SCOPED_TRACE(std::string(space.name) + ", feather " + std::to_string(feather));
            ShownSelection shared(selection, ColoursOf(space.icc));
            ShownSelectionScanner scanner(shared);
            std::vector<std::uint8_t> weights(pixels.size()), again(pixels.size());
            scanner.Weights(pixels.data(), pixels.size(), weights.data());
            ShownSelectionScanner(shared).Weights(pixels.data(), pixels.size(), again.data());
            EXPECT_EQ(weights, again);
            const ShownSelection bounded_on_four(selection, ColoursOf(space.icc), 4);
            ShownSelectionScanner(bounded_on_four).Weights(pixels.data(), pixels.size(), again.data());
            EXPECT_EQ(weights, again);
            std::vector<TColor32> mask(pixels.size()), picture(pixels.size());
            scanner.Scan(pixels.data(), pixels.size(), mask.data(), picture.data());
            int kept = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                ASSERT_EQ(weights[i], scanner.Explain(pixels[i]).weight) << std::hex << pixels[i];
                EXPECT_EQ(mask[i], MaskOfWeight(weights[i]));
                kept += weights[i] > 0;
            }
            EXPECT_GT(kept, 1000);
        }
    }
}

// Hue ranges round each primary and across red's 0/360, hard: blocks are settled wherever one
// channel stays the largest, however the other two cross, and every settled pixel still
// weighs what the plain account says.
TEST(ShownSelection, HueBoundsHoldWhereTheSmallerChannelsCross)
{
    std::vector<TColor32> pixels = Scene();
    std::mt19937 random(29);
    for (int i = 0; i < 40000; ++i) pixels.push_back(0xFF000000u | (random() & 0xFFFFFFu));
    for (const HueRange range : {HueRange{0, 20, 15}, HueRange{355, 30, 10}, HueRange{60, 25, 20},
                                 HueRange{180, 15, 30}, HueRange{300, 25, 5}}) {
        for (const Space& space : Spaces()) {
            SCOPED_TRACE(std::string(space.name) + ", hue " + std::to_string(range.hue));
            const ShownSelection shared(Keeping(range), ColoursOf(space.icc));
            ShownSelectionScanner scanner(shared);
            std::vector<std::uint8_t> weights(pixels.size());
            scanner.Weights(pixels.data(), pixels.size(), weights.data());
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ASSERT_EQ(weights[i], scanner.Explain(pixels[i]).weight) << std::hex << pixels[i];
        }
    }
}

// Converted to sRGB numbers, the scene comes back as it looked, but for the rounding of the
// stored numbers, and its greys stay grey.
TEST(ConvertToSrgb, GivesBackTheSceneItWasMadeFrom)
{
    const std::vector<TColor32> scene = Scene();
    for (const Space& space : Spaces()) {
        SCOPED_TRACE(space.name);
        std::vector<TColor32> pixels = made::StoredIn(space.icc, scene);
        ConvertToSrgb(*ColoursOf(space.icc), pixels.data(), pixels.size());
        for (std::size_t i = 0; i < scene.size(); ++i) {
            ASSERT_LT(DeltaE2000(LabOf(pixels[i]), LabOf(scene[i])), 3.0) << std::hex << scene[i];
            const int back[3] = {RedOf32(pixels[i]), GreenOf32(pixels[i]), BlueOf32(pixels[i])};
            if (GreyValue(scene[i]) == scene[i]) {
                EXPECT_NEAR(back[0], back[1], 1) << std::hex << scene[i];
                EXPECT_NEAR(back[1], back[2], 1) << std::hex << scene[i];
            }
        }
    }
}

}  // namespace
