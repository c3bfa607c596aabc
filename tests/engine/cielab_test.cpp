// The colour difference against its published test data, and the conversion from sRGB.
#include "engine/colour/CieLab.h"
#include "engine/colour/DeltaEBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

// The 34 pairs of Sharma, Wu and Dalal's table, copied from the paper into the test data.
TEST(CieDe2000, GivesThePublishedPairsToFourDecimalsInBothOrders)
{
    std::ifstream pairs(CIEDE2000_PAIRS);
    ASSERT_TRUE(pairs) << CIEDE2000_PAIRS;
    int count = 0;
    for (std::string line; std::getline(pairs, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        LabColour one, other;
        double expected = 0;
        ASSERT_TRUE(fields >> one.L >> one.a >> one.b >> other.L >> other.a >> other.b >> expected) << line;
        EXPECT_NEAR(DeltaE2000(one, other), expected, 0.00005) << line;
        EXPECT_EQ(DeltaE2000(other, one), DeltaE2000(one, other)) << line;
        ++count;
    }
    EXPECT_EQ(count, 34);
}

// The white is the one the sRGB primaries sum to (0.9505, 1, 1.0890), so white and every grey
// have no a* or b*; the primaries lie within a few hundredths of the usual tables, which take
// the CIE's D65 (0.95047, 1, 1.08883) and the primaries to more places.
TEST(CieLab, KnownColoursUnderTheD65White)
{
    for (int level = 0; level < 256; ++level) {
        const LabColour grey = LabOf(Rgb(level, level, level));
        ASSERT_LT(std::abs(grey.a) + std::abs(grey.b), 1e-9) << level;
    }
    const struct {
        TColor32 c;
        LabColour lab;
    } cases[] = {
        {Rgb(255, 255, 255), {100, 0, 0}},
        {Rgb(0, 0, 0), {0, 0, 0}},
        {Rgb(255, 0, 0), {53.2408, 80.0925, 67.2032}},
        {Rgb(0, 255, 0), {87.7347, -86.1827, 83.1793}},
        {Rgb(0, 0, 255), {32.2970, 79.1875, -107.8602}},
        {Rgb(119, 119, 119), {50.0325, 0, 0}},
    };
    for (const auto& c : cases) {
        const LabColour lab = LabOf(c.c);
        EXPECT_NEAR(lab.L, c.lab.L, 0.03) << std::hex << c.c;
        EXPECT_NEAR(lab.a, c.lab.a, 0.03) << std::hex << c.c;
        EXPECT_NEAR(lab.b, c.lab.b, 0.03) << std::hex << c.c;
    }
}

TEST(CieLab, EveryColourComesBackFromItsLabColour)
{
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 11)
                ASSERT_EQ(SrgbNear(LabOf(Rgb(r, g, b))), Rgb(r, g, b)) << r << "," << g << "," << b;
    // Beyond the gamut, the nearest levels.
    EXPECT_EQ(SrgbNear({50, 150, 0}), Rgb(255, 0, 126));
    EXPECT_EQ(SrgbNear({120, 0, 0}), Rgb(255, 255, 255));
}

// The bounds hold for every colour of a block, and close in on its values as it shrinks.
TEST(DeltaEBounds, HoldForEveryColourOfABlockAndCloseInOnSmallOnes)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 300; ++trial) {
        const TColor32 centre = 0xFF000000u | (random() & 0xFFFFFFu);
        const int size = 1 << (random() % 4);
        const auto corner = [&] { return static_cast<int>(random() % 256) & ~(size - 1); };
        const int r = corner(), g = corner(), b = corner();
        const LabColour centre_lab = LabOf(centre);
        const DeltaEBounds bounds =
            DeltaE2000Over(centre_lab, LabBoundsOf(Rgb(r, g, b), Rgb(r + size - 1, g + size - 1, b + size - 1)));
        double low = 1e9, high = 0;
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j)
                for (int k = 0; k < size; ++k) {
                    const double d = DeltaE2000(centre_lab, LabOf(Rgb(r + i, g + j, b + k)));
                    low = std::min(low, d);
                    high = std::max(high, d);
                }
        ASSERT_LE(bounds.low, low + 1e-9) << std::hex << centre << " " << r << "," << g << "," << b << " " << size;
        ASSERT_GE(bounds.high, high - 1e-9) << std::hex << centre << " " << r << "," << g << "," << b << " " << size;
        if (size == 1) {
            EXPECT_LT(bounds.high - bounds.low, 0.05 * (1 + low)) << std::hex << centre;
        }
    }
}
