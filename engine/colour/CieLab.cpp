#include "engine/colour/CieLab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// The primaries of IEC 61966-2-1 (linear RGB to XYZ), and its D65 white: the sum of each row,
// so that 8-bit white is L* 100 and a greyscale keeps a* and b* at (next to) nothing.
constexpr double to_xyz[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
constexpr double white[3] = {0.4124 + 0.3576 + 0.1805, 0.2126 + 0.7152 + 0.0722, 0.0193 + 0.1192 + 0.9505};

constexpr double epsilon = 216.0 / 24389.0;  // (6/29)^3, where the cube root's straight part begins
constexpr double kappa = 24389.0 / 27.0;

double Linear(int level)
{
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Encoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

const std::array<double, 256>& LinearLevels()
{
    static const std::array<double, 256> levels = [] {
        std::array<double, 256> table{};
        for (int level = 0; level < 256; ++level) table[static_cast<std::size_t>(level)] = Linear(level);
        return table;
    }();
    return levels;
}

double LabCurve(double t)
{
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double InverseLabCurve(double f)
{
    return f * f * f > epsilon ? f * f * f : (116 * f - 16) / kappa;
}

double Degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double Pow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// The slope of LabCurve at t, from the curve's value f there; it falls as t rises.
double LabCurveSlope(double t, double f)
{
    return t > epsilon ? 1 / (3 * f * f) : kappa / 116;
}

using Triple = std::array<double, 3>;

Triple LinearOf(TColor32 c)
{
    const auto& linear = LinearLevels();
    return {linear[static_cast<std::size_t>(RedOf32(c))], linear[static_cast<std::size_t>(GreenOf32(c))],
            linear[static_cast<std::size_t>(BlueOf32(c))]};
}

// X / Xn, Y / Yn and Z / Zn. Every step rises with each channel (the matrix has no negative
// entry), so the values of a lower colour are never above a higher one's.
Triple RatiosOf(const Triple& rgb)
{
    Triple t{};
    for (std::size_t row = 0; row < 3; ++row)
        t[row] = (to_xyz[row][0] * rgb[0] + to_xyz[row][1] * rgb[1] + to_xyz[row][2] * rgb[2]) / white[row];
    return t;
}

Triple CurvesOf(const Triple& t)
{
    return {LabCurve(t[0]), LabCurve(t[1]), LabCurve(t[2])};
}

LabColour LabOfCurves(const Triple& f)
{
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

}  // namespace

LabColour LabOf(TColor32 c)
{
    return LabOfCurves(CurvesOf(RatiosOf(LinearOf(c))));
}

LabColour LabOfLinear(double red, double green, double blue)
{
    return LabOfCurves(CurvesOf(RatiosOf({red, green, blue})));
}

// L* rises with every channel, so its corners bound it. a* and b* are differences of two
// curves that both rise, so the corners bound them loosely; the mean value theorem from the
// middle of the block, with the slopes of the curves bounded over the block, often does better.
LabBounds LabBoundsOf(TColor32 low, TColor32 high)
{
    const Triple rgb_low = LinearOf(low), rgb_high = LinearOf(high);
    Triple rgb_middle{}, half_width{};
    for (std::size_t i = 0; i < 3; ++i) {
        rgb_middle[i] = (rgb_low[i] + rgb_high[i]) / 2;
        half_width[i] = (rgb_high[i] - rgb_low[i]) / 2;
    }
    const Triple t_low = RatiosOf(rgb_low), t_high = RatiosOf(rgb_high);
    const Triple lo = CurvesOf(t_low), hi = CurvesOf(t_high);
    const LabColour middle = LabOfCurves(CurvesOf(RatiosOf(rgb_middle)));

    // How far scale (f_first - f_second) can move from the middle of the block.
    const auto reach = [&](std::size_t first, std::size_t second, double scale) {
        double total = 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const double p = to_xyz[first][channel] / white[first], q = to_xyz[second][channel] / white[second];
            const double steepest = std::max(
                std::abs(LabCurveSlope(t_high[first], hi[first]) * p - LabCurveSlope(t_low[second], lo[second]) * q),
                std::abs(LabCurveSlope(t_low[first], lo[first]) * p - LabCurveSlope(t_high[second], hi[second]) * q));
            total += scale * steepest * half_width[channel];
        }
        return total;
    };
    const double a_reach = reach(0, 1, 500), b_reach = reach(1, 2, 200);
    return {{116 * lo[1] - 16, std::max(500 * (lo[0] - hi[1]), middle.a - a_reach),
             std::max(200 * (lo[1] - hi[2]), middle.b - b_reach)},
            {116 * hi[1] - 16, std::min(500 * (hi[0] - lo[1]), middle.a + a_reach),
             std::min(200 * (hi[1] - lo[2]), middle.b + b_reach)}};
}

TColor32 SrgbNear(const LabColour& lab)
{
    const double fy = (lab.L + 16) / 116;
    const double xyz[3] = {white[0] * InverseLabCurve(fy + lab.a / 500), white[1] * InverseLabCurve(fy),
                           white[2] * InverseLabCurve(fy - lab.b / 200)};
    // The inverse of to_xyz, worked out once.
    static const auto to_rgb = [] {
        const auto& m = to_xyz;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        std::array<std::array<double, 3>, 3> inverse{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
                inverse[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                    (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
            }
        return inverse;
    }();
    TColor32 c = 0xFF000000u;
    for (std::size_t row = 0; row < 3; ++row) {
        const double linear = to_rgb[row][0] * xyz[0] + to_rgb[row][1] * xyz[1] + to_rgb[row][2] * xyz[2];
        const double level = std::round(255 * Encoded(std::clamp(linear, 0.0, 1.0)));
        c |= static_cast<TColor32>(level) << (16 - 8 * row);
    }
    return c;
}

double LightnessWeight(double mean_lightness)
{
    const double d2 = (mean_lightness - 50) * (mean_lightness - 50);
    return 1 + 0.015 * d2 / std::sqrt(20 + d2);
}

double ChromaFactor(double mean_chroma)
{
    const double c7 = Pow7(mean_chroma);
    return std::sqrt(c7 / (c7 + 6103515625.0));  // 25^7
}

double HueWeight(double mean_hue)
{
    return 1 - 0.17 * std::cos(Radians(mean_hue - 30)) + 0.24 * std::cos(Radians(2 * mean_hue)) +
           0.32 * std::cos(Radians(3 * mean_hue + 6)) - 0.20 * std::cos(Radians(4 * mean_hue - 63));
}

double RotationAngle(double mean_hue)
{
    const double apart = (mean_hue - 275) / 25;
    return 30 * std::exp(-apart * apart);
}

double DeltaE2000(const LabColour& one, const LabColour& other)
{
    const double mean_chroma = (std::hypot(one.a, one.b) + std::hypot(other.a, other.b)) / 2;
    const double g = 0.5 * (1 - ChromaFactor(mean_chroma));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * other.a;
    const double c1 = std::hypot(a1, one.b), c2 = std::hypot(a2, other.b);
    const auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(one.b, a1), h2 = hue(other.b, a2);

    const double delta_lightness = other.L - one.L;
    const double delta_chroma = c2 - c1;
    const bool achromatic = c1 * c2 == 0;
    double delta_hue_angle = h2 - h1;
    if (achromatic)
        delta_hue_angle = 0;
    else if (delta_hue_angle > 180)
        delta_hue_angle -= 360;
    else if (delta_hue_angle < -180)
        delta_hue_angle += 360;
    const double delta_hue = 2 * std::sqrt(c1 * c2) * std::sin(Radians(delta_hue_angle / 2));

    const double mean_lightness = (one.L + other.L) / 2;
    const double mean_c = (c1 + c2) / 2;
    double mean_hue = h1 + h2;
    if (!achromatic) {
        if (std::abs(h1 - h2) <= 180)
            mean_hue /= 2;
        else
            mean_hue = mean_hue < 360 ? (mean_hue + 360) / 2 : (mean_hue - 360) / 2;
    }
    const double sl = LightnessWeight(mean_lightness);
    const double sc = 1 + 0.045 * mean_c;
    const double sh = 1 + 0.015 * mean_c * HueWeight(mean_hue);
    const double rt = -std::sin(Radians(2 * RotationAngle(mean_hue))) * 2 * ChromaFactor(mean_c);

    const double l = delta_lightness / sl, c = delta_chroma / sc, h = delta_hue / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}
