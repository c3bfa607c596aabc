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

bool InOutline(double x, double y, bool plain)
{
    const double angle = std::atan2(y - cy, x - cx), radius = std::hypot(x - cx, y - cy);
    const double edge = plain ? 90 + 6 * std::sin(3 * angle) : 85 + 9 * std::sin(7 * angle) + 4 * std::sin(13 * angle);
    return radius <= edge;
}

// Strands out from the top and left of the object, gently curved, each of its own width.
bool OnHair(double x, double y)
{
    for (int i = 0; i < 14; ++i) {
        const double start = pi * (0.55 + 0.06 * i), width = 0.6 + i * (1.0 / 13);
        const double bx = cx + 80 * std::cos(start), by = cy - 80 * std::sin(start);
        const double along = std::hypot(x - bx, y - by);
        if (along > 60) continue;
        const double dx = std::cos(start), dy = -std::sin(start);
        const double t = (x - bx) * dx + (y - by) * dy;
        if (t < 0) continue;
        const double bend = 0.004 * t * t * (i % 2 ? 1 : -1);
        const double off = (x - bx) * -dy + (y - by) * dx - bend;
        if (std::abs(off) <= width / 2) return true;
    }
    return false;
}

double Coverage(std::int32_t x, std::int32_t y, bool plain)
{
    int inside = 0;
    for (int sy = 0; sy < 8; ++sy)
        for (int sx = 0; sx < 8; ++sx) {
            const double u = x + (sx + 0.5) / 8, v = y + (sy + 0.5) / 8;
            inside += InOutline(u, v, plain) || (!plain && OnHair(u, v));
        }
    return inside / 64.0;
}

}  // namespace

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
