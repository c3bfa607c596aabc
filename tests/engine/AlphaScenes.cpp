/*
 * Builds each synthetic photo in stages: how much of every pixel the object covers, a sideways
 * blur of that coverage in the scene with strands, then the mixing of object and background
 * colours with grain. The mask and the excess are taken from the finished, rounded colours, while
 * the stored alpha comes from the coverage alone and so knows nothing of shade or grain. Shapes
 * come from formulas and the grain from a fixed seed. Both scenes are kept and shared by their
 * callers.
 */
#include "tests/engine/AlphaScenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr std::int32_t scene_width = 360, scene_height = 280;
constexpr double cx = 170, cy = 140, pi = 3.14159265358979;
constexpr std::array<int, 3> red = {200, 40, 35};
constexpr int threshold = 60;

// The outline's radius in the direction of (x, y): 84 to 96 pixels when plain, otherwise within 72
// to 98, where two waves add up.
double OutlineRadius(double x, double y, bool plain)
{
    const double angle = std::atan2(y - cy, x - cx);
    return plain ? 90 + 6 * std::sin(3 * angle) : 85 + 9 * std::sin(7 * angle) + 4 * std::sin(13 * angle);
}

// Strands out from the top and left of the object, gently curved, each of its own width.
struct Hair {
    double base_x, base_y, along_x, along_y, width, bend;
};

const std::vector<Hair>& Hairs()
{
    static const std::vector<Hair> hairs = [] {
        std::vector<Hair> made;
        for (int i = 0; i < 14; ++i) {
            const double start = pi * (0.55 + 0.06 * i);
            // Screen y grows downwards, hence the minus signs: the strands start 80 pixels from
            // the centre, from 99 degrees (just left of the top) round to about 239 (lower left),
            // and bend to alternate sides.
            made.push_back({cx + 80 * std::cos(start), cy - 80 * std::sin(start), std::cos(start), -std::sin(start),
                            0.6 + i * (1.0 / 13), 0.004 * (i % 2 ? 1 : -1)});
        }
        return made;
    }();
    return hairs;
}

// How far (x, y) lies outside the nearest strand's width, in pixels (0 on one).
double OffHair(double x, double y)
{
    double nearest = 1e9;
    for (const Hair& hair : Hairs()) {
        const double dx = x - hair.base_x, dy = y - hair.base_y;
        const double t = dx * hair.along_x + dy * hair.along_y;
        // A strand ends 60 pixels from its base. With none in reach the result stays 1e9, which
        // counts as far away.
        if (t < 0 || dx * dx + dy * dy > 60 * 60) continue;
        // The sideways distance less the bend, which grows with the square of the way along: at t
        // = 50 the strand's middle has shifted by 0.004 * 2500 = 10 pixels.
        const double off = dx * -hair.along_y + dy * hair.along_x - hair.bend * t * t;
        nearest = std::min(nearest, std::max(std::abs(off) - hair.width / 2, 0.0));
    }
    return nearest;
}

bool Covered(double x, double y, bool plain)
{
    return std::hypot(x - cx, y - cy) <= OutlineRadius(x, y, plain) || (!plain && OffHair(x, y) == 0);
}

// Away from the outline and the strands a pixel is all in or all out; near them, 64 samples.
double Coverage(std::int32_t x, std::int32_t y, bool plain)
{
    const double u = x + 0.5, v = y + 0.5;
    // The samples lie within 0.62 pixels of the pixel's centre, so the margin of 3 leaves room for
    // the slope of the waves.
    const double outside = std::hypot(u - cx, v - cy) - OutlineRadius(u, v, plain);
    if (outside < -3) return 1;
    if (outside > 3 && (plain || OffHair(u, v) > 3)) return 0;
    int inside = 0;
    for (int sy = 0; sy < 8; ++sy)
        for (int sx = 0; sx < 8; ++sx) inside += Covered(x + (sx + 0.5) / 8, y + (sy + 0.5) / 8, plain);
    return inside / 64.0;
}

}  // namespace

namespace {

AlphaScene MakeAlphaScene(bool plain_outline)
{
    AlphaScene scene;
    scene.width = scene_width;
    scene.height = scene_height;
    const auto pixels = static_cast<std::size_t>(scene_width) * scene_height;
    std::vector<double> alpha(pixels);
    for (std::int32_t y = 0; y < scene_height; ++y)
        for (std::int32_t x = 0; x < scene_width; ++x)
            alpha[static_cast<std::size_t>(y) * scene_width + x] = Coverage(x, y, plain_outline);
    if (!plain_outline) {
        // The right side moved across while the shutter was open: a box of 11 pixels.
        const std::vector<double> still = alpha;
        // Sums read the unblurred copy, since alpha to the left has already been overwritten. Past
        // an upright edge whose last covered column is 250, x = 251 gets 5/11.
        for (std::int32_t y = 0; y < scene_height; ++y)
            for (std::int32_t x = static_cast<std::int32_t>(cx) + 40; x < scene_width; ++x) {
                double sum = 0;
                for (int d = -5; d <= 5; ++d)
                    sum += still[static_cast<std::size_t>(y) * scene_width + std::clamp(x + d, 0, scene_width - 1)];
                alpha[static_cast<std::size_t>(y) * scene_width + x] = sum / 11;
            }
    }
    std::mt19937 random(5);
    std::normal_distribution<double> grain(0, 4);
    scene.photo.resize(pixels);
    scene.alpha.resize(pixels);
    scene.excess.resize(pixels);
    scene.hard = MaskBits(scene_width, scene_height);
    for (std::int32_t y = 0; y < scene_height; ++y)
        for (std::int32_t x = 0; x < scene_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * scene_width + x;
            // Greens, blues and greys in stripes and blotches, far from the red.
            const double stripes = std::sin(x / 6.0 + std::sin(y / 17.0) * 2),
                         blotch = std::cos(x / 23.0) * std::sin(y / 19.0);
            const std::array<double, 3> back = {70 + 40 * blotch, 120 + 50 * stripes, 110 + 60 * blotch * stripes};
            const double shade = 1 + 0.08 * std::sin((x + y) / 9.0);
            int largest = 0;
            std::array<int, 3> channel{};
            for (std::size_t c = 0; c < 3; ++c) {
                const double mixed = alpha[i] * red[c] * shade + (1 - alpha[i]) * back[c] + grain(random);
                channel[c] = std::clamp(static_cast<int>(std::lround(mixed)), 0, 255);
                // Starting from 0, this is how far the worst channel passes the range. Half object
                // over a mid background, without shade and grain, has red 135: 65 from 200, so an
                // excess of 5.
                largest = std::max(largest, std::abs(channel[c] - red[c]) - threshold);
            }
            scene.photo[i] =
                0xFF000000u | TColor32(channel[0]) << 16 | TColor32(channel[1]) << 8 | TColor32(channel[2]);
            scene.alpha[i] = static_cast<std::uint8_t>(std::lround(alpha[i] * 255));
            scene.excess[i] = static_cast<std::uint8_t>(std::clamp(largest, 0, 255));
            scene.hard.SetWhite(x, y, largest <= 0);
        }
    return scene;
}

}  // namespace

const AlphaScene& TheAlphaScene(bool plain_outline)
{
    // The first call makes both scenes, whichever it asks for.
    static const AlphaScene hair_and_blur = MakeAlphaScene(false), outline = MakeAlphaScene(true);
    return plain_outline ? outline : hair_and_blur;
}
