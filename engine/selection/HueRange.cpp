/*
 * Decides whether a pixel's hue and saturation lie in a range, and how far outside they are. The
 * hue is kept as a fraction over delta, and the range tests multiply their limits by delta or max
 * instead of dividing, which keeps them exact.
 */
#include "engine/selection/HueRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The hue as a fraction numerator / delta of degrees, delta = max - min > 0, so that every
// test can be made in whole numbers.
struct ExactHue {
    int numerator = 0;  // 0 .. 360 * delta - 1
    int delta = 0;      // 0 for a grey
    int max = 0;
};

ExactHue ExactHueOf(TColor32 c)
{
    const int r = RedOf32(c), g = GreenOf32(c), b = BlueOf32(c);
    const int max = std::max({r, g, b});
    const int delta = max - std::min({r, g, b});
    if (delta == 0) return {0, 0, max};
    int sixths = 0;  // 60 * the hue * delta
    // When green is below blue the red case would be negative, so a full turn is added: (255, 0,
    // 128) gives -7680 + 91800 = 84120, over 255 about 329.9 degrees.
    if (max == r)
        sixths = 60 * (g - b) + (g < b ? 360 * delta : 0);
    else if (max == g)
        sixths = 60 * (2 * delta + b - r);
    else
        sixths = 60 * (4 * delta + r - g);
    return {sixths, delta, max};
}

// Hue distance times delta, the short way round.
int ScaledDistance(const ExactHue& h, int centre)
{
    // With delta 100, hue 350 and centre 10 are 34000 apart one way and 2000 the other, which is
    // 20 degrees.
    const int apart = std::abs(h.numerator - centre * h.delta);
    return std::min(apart, 360 * h.delta - apart);
}

}  // namespace

std::optional<double> HueOf(TColor32 c)
{
    const ExactHue h = ExactHueOf(c);
    if (h.delta == 0) return std::nullopt;
    return static_cast<double>(h.numerator) / h.delta;
}

double SaturationOf(TColor32 c)
{
    const ExactHue h = ExactHueOf(c);
    return h.max == 0 ? 0.0 : 100.0 * h.delta / h.max;
}

double HueDistance(double a, double b)
{
    const double apart = std::fmod(std::abs(a - b), 360.0);
    return std::min(apart, 360.0 - apart);
}

bool HueWithinWidth(TColor32 c, const HueRange& range)
{
    const ExactHue h = ExactHueOf(c);
    return h.delta > 0 && ScaledDistance(h, range.hue) <= range.width * h.delta;
}

bool SaturationEnough(TColor32 c, const HueRange& range)
{
    const ExactHue h = ExactHueOf(c);
    // Black passes, as 0 >= 0; the hue test is what keeps greys out.
    return 100 * h.delta >= range.min_saturation * h.max;
}

bool InHueRange(TColor32 c, const HueRange& range)
{
    const ExactHue h = ExactHueOf(c);
    return h.delta > 0 && ScaledDistance(h, range.hue) <= range.width * h.delta &&
           100 * h.delta >= range.min_saturation * h.max;
}

double HueExcess(TColor32 c, const HueRange& range)
{
    const ExactHue h = ExactHueOf(c);
    if (h.delta == 0) return std::numeric_limits<double>::infinity();
    // The exact test goes first, so that rounding in the divisions below can't give a pixel in
    // range a small excess. Greys have left already, so delta and max are above 0.
    if (InHueRange(c, range)) return 0.0;
    const double beyond = static_cast<double>(ScaledDistance(h, range.hue)) / h.delta - range.width;
    const double below = range.min_saturation - 100.0 * h.delta / h.max;
    return std::max({beyond, below, 0.0});
}
