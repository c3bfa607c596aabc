/*
 * Reduces a profile to three 256-entry curves and a 3x3 matrix that give linear sRGB, and turns
 * linear values back into 8-bit levels by table. The matrix is measured, not read from the
 * profile: pure red, green and blue go through the engine's transform, and a shaper is returned
 * only if it then agrees with that transform over a grid. The encoder fills its tables once, in
 * its constructor.
 */
#include "profiles/MatrixShaper.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double SrgbDecoded(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

TColor32 Opaque(int red, int green, int blue)
{
    return 0xFF000000u | static_cast<TColor32>(red << 16 | green << 8 | blue);
}

// Far below what decides a level, far above the engine's float rounding.
constexpr double agreement = 2e-5;

}  // namespace

std::optional<MatrixShaper> MatrixShaper::Of(void* profile, void* to_linear)
{
    if (!cmsIsMatrixShaper(profile)) return {};
    MatrixShaper shaper;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
        if (!curve) return {};
        for (int level = 0; level < 256; ++level)
            shaper.curves_[channel][static_cast<std::size_t>(level)] =
                cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(level / 255.0));
        // Bounds over boxes of colours need curves that never fall.
        const auto& levels = shaper.curves_[channel];
        // The top level must be above 0 because the matrix columns are divided by it below. The
        // negated test turns away NaN as well.
        if (!(levels[255] > 0) || !std::is_sorted(levels.begin(), levels.end())) return {};
    }
    // The matrix's columns: what the engine makes of each primary at full strength.
    const TColor32 primaries[3] = {Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255)};
    double columns[9];
    cmsDoTransform(to_linear, primaries, columns, 3);
    // Each output still holds its curve's top value, so that is divided out. If red's curve ends
    // at 0.5 and the engine gives 0.2, the entry is 0.4, and 0.4 * 0.5 gives 0.2 again.
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            shaper.matrix_[row][column] = columns[3 * column + row] / shaper.curves_[column][255];
    // The same as the engine over a grid, or not used at all.
    std::vector<TColor32> grid;
    // Steps of 15 land on both 0 and 255: 18 levels a channel, 5832 colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) grid.push_back(Opaque(r, g, b));
    std::vector<double> engine(grid.size() * 3);
    cmsDoTransform(to_linear, grid.data(), engine.data(), static_cast<cmsUInt32Number>(grid.size()));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const Triple own = shaper.Linear(grid[i]);
        // One channel out of tolerance refuses the whole profile, and so does a NaN difference,
        // which fails the less-than.
        for (std::size_t channel = 0; channel < 3; ++channel)
            if (!(std::abs(own[channel] - engine[3 * i + channel]) < agreement)) return {};
    }
    return shaper;
}

void MatrixShaper::LinearBounds(TColor32 low, TColor32 high, Triple& lowest, Triple& highest) const
{
    const int lows[3] = {RedOf32(low), GreenOf32(low), BlueOf32(low)};
    const int highs[3] = {RedOf32(high), GreenOf32(high), BlueOf32(high)};
    for (std::size_t row = 0; row < 3; ++row) {
        lowest[row] = highest[row] = 0;
        for (std::size_t column = 0; column < 3; ++column) {
            // A negative entry swaps the ends: -0.2 times curve values 0.1 and 0.5 gives -0.02 and
            // -0.1, so the high corner supplies the lowest sum.
            const double a = matrix_[row][column] * curves_[column][static_cast<std::size_t>(lows[column])];
            const double b = matrix_[row][column] * curves_[column][static_cast<std::size_t>(highs[column])];
            lowest[row] += std::min(a, b);
            highest[row] += std::max(a, b);
        }
    }
}

SrgbEncoder::SrgbEncoder()
{
    for (std::size_t k = 0; k < 255; ++k) steps_[k] = SrgbDecoded((static_cast<double>(k) + 0.5) / 255);
    // Above every clamped input, so level 255 is never raised to 256 and the loop below cannot run
    // off the table.
    steps_[255] = 2;
    int level = 0;
    for (int bucket = 0; bucket < buckets; ++bucket) {
        const double linear = static_cast<double>(bucket) / buckets;
        while (linear >= steps_[static_cast<std::size_t>(level)]) ++level;
        // Bucket 9 starts at level 0, bucket 10 at level 1, as steps_[0] is about 0.0001518. An
        // input of 0.000152 falls in bucket 9, and Level's comparison with that step lifts it to
        // 1.
        start_[static_cast<std::size_t>(bucket)] = static_cast<std::uint8_t>(level);
    }
}
