// The 24-megapixel image that the engine's benchmarks scan: smooth colour fields with
// texture, like a photo.
#pragma once

#include "engine/pixels/Bitmap32.h"

#include <cmath>
#include <random>

inline constexpr int width = 6000;
inline constexpr int height = 4000;

// Smooth colour fields with texture, like a photo: large areas of similar colour whose edges
// are ragged, so the scan's mask has blobs, specks and holes.
inline const TBitmap32& PhotoLike()
{
    static TBitmap32 image = [] {
        TBitmap32 bmp;
        bmp.SetSize(width, height);
        std::mt19937 random(42);
        std::normal_distribution<float> noise(0.0f, 9.0f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float u = static_cast<float>(x) / 900.0f, v = static_cast<float>(y) / 700.0f;
                const float r = 128 + 90 * std::sin(u + 0.3f * std::cos(v * 1.7f)) + noise(random);
                const float g = 120 + 80 * std::cos(v + 0.5f * std::sin(u * 1.3f)) + noise(random);
                const float b = 110 + 70 * std::sin(u * 0.7f + v * 0.9f) + noise(random);
                const auto clamp = [](float c) { return static_cast<TColor32>(std::fmin(std::fmax(c, 0.0f), 255.0f)); };
                bmp.WritePixel(x, y, 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b));
            }
        return bmp;
    }();
    return image;
}
