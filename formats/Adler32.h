// The adler32 of data made in pieces, each piece's worked out apart. Internal to formats/.
#pragma once

#include <cstdint>

// The adler32 of two pieces one after the other, from each one's and the second's length.
inline std::uint32_t CombinedAdler32(std::uint32_t first, std::uint32_t second, std::uint64_t second_length)
{
    constexpr std::uint64_t base = 65521;
    const std::uint64_t sum1 = first & 0xFFFF, sums1 = first >> 16;
    const std::uint64_t sum2 = second & 0xFFFF, sums2 = second >> 16;
    // Each running sum of the second piece grows by the first piece's bytes' sum, sum1 - 1.
    const std::uint64_t sum = (sum1 + sum2 + base - 1) % base;
    const std::uint64_t sums = (sums1 + sums2 + second_length % base * ((sum1 + base - 1) % base)) % base;
    return static_cast<std::uint32_t>(sums << 16 | sum);
}
