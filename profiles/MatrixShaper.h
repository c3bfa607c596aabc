// A matrix-shaper profile's conversion to linear sRGB worked out here rather than by the
// colour engine: each channel through its curve (a table of the 256 levels), then one matrix.
// It is the engine's own arithmetic, checked against the engine's double-precision transform
// over a grid of colours when made; far faster per pixel, and it bounds whole boxes of
// colours, which the perceptual ranges settle at once.
#pragma once

#include "engine/pixels/Color32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

class MatrixShaper {
public:
    using Triple = std::array<double, 3>;

    // `profile` and `to_linear` are the engine's profile and its transform to linear sRGB
    // (PixelsToDoubles); none for a profile that is not a matrix-shaper one, or whose
    // conversion this does not reproduce.
    static std::optional<MatrixShaper> Of(void* profile, void* to_linear);

    Triple Linear(TColor32 stored) const
    {
        return Apply(curves_[0][static_cast<std::size_t>(RedOf32(stored))],
                     curves_[1][static_cast<std::size_t>(GreenOf32(stored))],
                     curves_[2][static_cast<std::size_t>(BlueOf32(stored))]);
    }

    // Bounds of each linear sRGB channel over every colour whose channels lie between those of
    // `low` and `high` (the curves rise).
    void LinearBounds(TColor32 low, TColor32 high, Triple& lowest, Triple& highest) const;

private:
    Triple Apply(double red, double green, double blue) const
    {
        Triple out{};
        for (std::size_t row = 0; row < 3; ++row)
            out[row] = matrix_[row][0] * red + matrix_[row][1] * green + matrix_[row][2] * blue;
        return out;
    }

    std::array<std::array<double, 256>, 3> curves_{};
    std::array<Triple, 3> matrix_{};
};

// The 8-bit sRGB level of a linear value, clipped: exactly sRGB's curve rounded, found among
// the linear values where the level changes. The buckets are fine enough that each holds at
// most one of them, so a level costs two looks and no branch.
class SrgbEncoder {
public:
    SrgbEncoder();
    int Level(double linear) const
    {
        const double v = std::clamp(linear, 0.0, highest);
        const int level = start_[static_cast<std::size_t>(v * buckets)];
        return level + static_cast<int>(v >= steps_[static_cast<std::size_t>(level)]);
    }

private:
    static constexpr int buckets = 65536;
    static constexpr double highest = 1 - 1.0 / (4 * buckets);
    std::array<double, 256> steps_{};            // where level k + 1 begins; past 1 for 255
    std::array<std::uint8_t, buckets> start_{};  // the level at each bucket's start
};
