#include "engine/pixels/RgbPackingAvx2.h"

#include <immintrin.h>

namespace {

// Eight pixels a step, each step reaching up to 4 bytes past its 24: the steps stop while
// those bytes still lie in pixels of the run that come after.
constexpr std::size_t step = 8, reach = 10;

}  // namespace

// Made inside the functions, as AVX2 may not run before a caller has asked.
std::size_t avx2::PackRgb(const TColor32* pixels, std::size_t count, std::uint8_t* bytes)
{
    // In each lane of four pixels, their three bytes each, packed at the lane's start.
    const __m256i packed = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                            9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + reach <= count; i += step) {
        const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        const __m256i three = _mm256_shuffle_epi8(rows, packed);
        // The second store covers the 4 bytes past the first one's 12.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 3 * i), _mm256_castsi256_si128(three));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 3 * i + 12), _mm256_extracti128_si256(three, 1));
    }
    return i;
}

std::size_t avx2::UnpackRgb(const std::uint8_t* bytes, std::size_t count, TColor32* pixels)
{
    // The lanes' twelve bytes spread to four pixels each.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + reach <= count; i += step) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3 * i + 12));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), opaque));
    }
    return i;
}
