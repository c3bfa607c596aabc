// The perceptual range decides as the plain double evaluation of the formula does.
#include "engine/selection/Feather.h"
#include "engine/selection/PerceptualRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

#if defined(SELKORA_EVERY_COLOUR)
constexpr TColor32 colour_step = 1;
constexpr TColor32 sample_step = 257;
constexpr double wide_limit = 25;
#else
// In an emulator: a sample spread over the cube, and a wide limit whose bounds take less
// working out.
constexpr TColor32 colour_step = 4099;
constexpr TColor32 sample_step = 4099 * 4;
constexpr double wide_limit = 14;
#endif

}  // namespace

// Every 8-bit colour (a sample in an emulator) against a warm skin tone, a saturated blue
// (where the formula's hue rotation acts) and a grey (where hues flip across the axis); each
// with a tight, a usual and a wide limit, through the batch path that the scans use.
TEST(PerceptualRange, DecidesEveryColourAsThePlainFormulaDoes)
{
    const TColor32 centres[] = {Rgb(200, 150, 120), Rgb(20, 40, 230), Rgb(128, 128, 128)};
    const double limits[] = {1.5, 8, wide_limit};
    // (In an emulator each thread would only work out the same ranges once more.)
    const unsigned threads = colour_step == 1 ? std::max(1u, std::min(8u, std::thread::hardware_concurrency())) : 1;
    std::atomic<long> wrong{0};
    const auto walk = [&](TColor32 first, TColor32 end) {
        for (const TColor32 centre : centres) {
            const LabColour centre_lab = LabOf(centre);
            std::vector<PerceptualWeights> ranges;
            for (const double limit : limits)
                ranges.emplace_back(PerceptualRange{{RedOf32(centre), GreenOf32(centre), BlueOf32(centre)}, limit}, 0);
            std::vector<TColor32> colours;
            std::vector<double> plain;
            std::vector<std::uint8_t> weights;
            for (TColor32 from = first; from < end; from += 4096 * colour_step) {
                colours.clear();
                plain.clear();
                for (TColor32 c = from; c < std::min<TColor32>(end, from + 4096 * colour_step); c += colour_step) {
                    colours.push_back(0xFF000000u | c);
                    plain.push_back(DeltaE2000(centre_lab, LabOf(0xFF000000u | c)));
                }
                weights.resize(colours.size());
                for (std::size_t k = 0; k < ranges.size(); ++k) {
                    ranges[k].Weights(colours.data(), colours.size(), weights.data());
                    for (std::size_t i = 0; i < colours.size(); ++i) {
                        if (weights[i] == (plain[i] <= limits[k] ? 255 : 0)) continue;
                        if (wrong++ < 10)
                            ADD_FAILURE() << std::hex << colours[i] << " from " << centre << std::dec << ": dE "
                                          << plain[i] << ", limit " << limits[k] << ", weight " << int{weights[i]};
                    }
                }
            }
        }
    };
    std::vector<std::thread> workers;
    const TColor32 share = (1u << 24) / threads / colour_step * colour_step;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(walk, t * share, t + 1 == threads ? 1u << 24 : (t + 1) * share);
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong, 0);
}

// With a feather, the weight of each colour is that of its excess over the limit, and the
// bounds of the colours that may weigh cover all that do.
TEST(PerceptualRange, FeatherWeighsTheExcessOverTheLimit)
{
    const PerceptualRange range{{90, 160, 60}, 6};
    PerceptualWeights weights(range, 8);
    const LabColour centre = LabOf(Rgb(90, 160, 60));
    int soft = 0;
    for (TColor32 c = 0; c < (1u << 24); c += sample_step) {
        const TColor32 colour = 0xFF000000u | c;
        const double delta_e = DeltaE2000(centre, LabOf(colour));
        const int expected = WeightOf(delta_e - 6, 8);
        ASSERT_EQ(weights.Weight(colour), expected) << std::hex << colour;
        if (expected > 0) {
            ASSERT_TRUE(weights.Bounds().Holds(colour)) << std::hex << colour;
        }
        soft += expected > 0 && expected < 255;
    }
    EXPECT_GT(soft, 10);  // the walk met the soft edge
    EXPECT_EQ(weights.Weight(Rgb(90, 160, 60)), 255);
    EXPECT_EQ(weights.DeltaE(Rgb(90, 160, 60)), 0);
}

// A limit of 0 keeps the centre alone; the widest limit keeps every colour.
TEST(PerceptualRange, LimitsAtTheEnds)
{
    PerceptualWeights exact({{10, 200, 30}, 0}, 0);
    std::vector<TColor32> colours = {Rgb(10, 200, 30), Rgb(11, 200, 30), Rgb(10, 200, 31), Rgb(0, 0, 0)};
    std::vector<std::uint8_t> weights(colours.size());
    exact.Weights(colours.data(), colours.size(), weights.data());
    EXPECT_EQ(weights, (std::vector<std::uint8_t>{255, 0, 0, 0}));

    PerceptualWeights everything({{10, 200, 30}, 200}, 0);
    colours = {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(255, 0, 255), Rgb(0, 0, 255)};
    everything.Weights(colours.data(), colours.size(), weights.data());
    EXPECT_EQ(weights, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}
