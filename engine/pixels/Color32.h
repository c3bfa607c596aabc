// The pixel format of all image work: one 32-bit word per pixel, alpha in the top byte,
// then red, green and blue. In memory (little-endian) a pixel reads B, G, R, A.
#pragma once

#include <cstdint>

using TColor32 = std::uint32_t;

inline constexpr TColor32 mask_white = 0xFFFFFFFFu;  // in range
inline constexpr TColor32 mask_black = 0xFF000000u;  // out of range

constexpr int RedOf32(TColor32 c)
{
    return static_cast<int>((c >> 16) & 255u);
}
constexpr int GreenOf32(TColor32 c)
{
    return static_cast<int>((c >> 8) & 255u);
}
constexpr int BlueOf32(TColor32 c)
{
    return static_cast<int>(c & 255u);
}

// Only the low 8 bits of each argument count.
constexpr TColor32 MakeGrey32(int level, int alpha)
{
    return (static_cast<TColor32>(alpha & 255) << 24) + static_cast<TColor32>(level & 255) * 0x010101u;
}

// Weights add up to 256, so a grey keeps its level.
constexpr int Luma32(TColor32 c)
{
    return (61 * RedOf32(c) + 174 * GreenOf32(c) + 21 * BlueOf32(c)) >> 8;
}

// An opaque grey at the plain mean of the three channels, truncated (not the luma).
// (sum * 21846) >> 16 is sum / 3 for every sum up to 765, and vectorises where a division
// does not.
constexpr TColor32 GreyValue(TColor32 c)
{
    const std::uint32_t sum = ((c >> 16) & 255u) + ((c >> 8) & 255u) + (c & 255u);
    return 0xFF000000u | ((sum * 21846u) >> 16) * 0x010101u;
}
