// Four pixels at a time with SSE2: the pieces that the scan and the mask's row work share.
#pragma once

#if defined(__SSE2__)
#include "engine/pixels/Color32.h"

#include <emmintrin.h>

namespace sse2_pixels {

// GreyValue of each of four pixels: blue + red by one multiply-add of the 16-bit halves, then
// green; (sum * 21846) >> 16 is sum / 3 for every sum up to 765.
inline __m128i GreyValues(__m128i c)
{
    const __m128i blue_red = _mm_madd_epi16(_mm_and_si128(c, _mm_set1_epi32(0x00FF00FF)), _mm_set1_epi16(1));
    const __m128i sum = _mm_add_epi32(blue_red, _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xFF)));
    const __m128i level = _mm_mulhi_epu16(sum, _mm_set1_epi32(21846));  // in the low half of each lane
    const __m128i grey = _mm_or_si128(_mm_mullo_epi16(level, _mm_set1_epi32(0x0101)), _mm_slli_epi32(level, 16));
    return _mm_or_si128(grey, _mm_set1_epi32(static_cast<int>(0xFF000000u)));  // opaque
}

// All ones in lane i where bit i of the four low bits is set, zero elsewhere.
inline __m128i LanesOf(unsigned four_bits)
{
    const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(four_bits)), lanes), lanes);
}

}  // namespace sse2_pixels
#endif
