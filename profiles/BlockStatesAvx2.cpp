// BlockStates' look-up of each pixel's block, eight pixels at a time, for AVX2.
#include "profiles/BlockStatesAvx2.h"

#include <immintrin.h>

#include <cstring>

// Eight pixels at a time go through the vector loop and the rest one by one, both forming the same
// index into the table.
void avx2::BlockStatesOf(const std::uint32_t* stored, std::size_t count, const std::uint8_t* states,
                         std::uint8_t* weights)
{
    // Each mask keeps the top six bits of one channel, red at bits 12 to 17, green at 6 to 11,
    // blue at 0 to 5; alpha drops out. Colour 0xFF804020 gives 32 * 4096 + 16 * 64 + 8 = 132104.
    const __m256i reds = _mm256_set1_epi32(0x3F000), greens = _mm256_set1_epi32(0xFC0), blues = _mm256_set1_epi32(0x3F);
    // The low byte of each gathered word, the eight packed into the low bytes of each half.
    const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const int* const words = reinterpret_cast<const int*>(states);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + i));
        const __m256i block = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 6), reds),
                                                              _mm256_and_si256(_mm256_srli_epi32(c, 4), greens)),
                                              _mm256_and_si256(_mm256_srli_epi32(c, 2), blues));
        // Scale 1 because the indices count bytes. The shuffle cannot cross the register's halves,
        // so the eight results end up in words 0 and 4, fetched separately below.
        const __m256i packed = _mm256_shuffle_epi8(_mm256_i32gather_epi32(words, block, 1), low_bytes);
        const std::uint32_t low = static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 0));
        const std::uint32_t high = static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 4));
        std::memcpy(weights + i, &low, 4);
        std::memcpy(weights + i + 4, &high, 4);
    }
    for (; i < count; ++i) {
        const std::uint32_t c = stored[i];
        weights[i] = states[(c >> 6 & 0x3F000u) | (c >> 4 & 0xFC0u) | (c >> 2 & 0x3Fu)];
    }
}
