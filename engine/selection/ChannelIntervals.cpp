/*
 * Marks each pixel with 255 or 0 by whether its three channels all lie in their windows. With SSE2
 * the windows become byte bounds that test sixteen pixels at a time, and the remainder goes
 * through ChannelIntervals::Holds; without it, every pixel does.
 */
#include "engine/selection/ChannelIntervals.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void WindowFlagsPlain(const TColor32* source, std::size_t count, const ChannelIntervals& windows, std::uint8_t* flags)
{
    for (std::size_t i = 0; i < count; ++i) flags[i] = windows.Holds(source[i]) ? 255 : 0;
}

}  // namespace

#if defined(__SSE2__)
// Sixteen pixels at a time: a byte v lies in [lo, hi] when max(v, lo) = v and min(v, hi) = v,
// alpha in [0, 255]; an empty window is lo 255, hi 0, which no byte passes.
void IntervalFlags(const TColor32* source, std::size_t count, const ChannelIntervals& windows, std::uint8_t* flags)
{
    bool empty = false;
    // One window that no level can meet empties the whole test, as all three must hold. This is
    // settled before the clamp below, which would turn 300..400 into 255..255 and let level 255
    // pass.
    for (int i = 0; i < 3; ++i)
        empty |= windows.low[i] > windows.high[i] || windows.low[i] > 255 || windows.high[i] < 0;
    const auto bound = [&](bool low) {
        TColor32 word = low ? 0u : 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            const int edge = empty ? (low ? 255 : 0) : std::clamp(low ? windows.low[i] : windows.high[i], 0, 255);
            word |= static_cast<TColor32>(edge) << (16 - 8 * i);
        }
        return _mm_set1_epi32(static_cast<int>(word));
    };
    const __m128i lo = bound(true), hi = bound(false), all = _mm_set1_epi32(-1);
    const auto holds = [&](const TColor32* four) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
        const __m128i bytes_in =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c, lo), c), _mm_cmpeq_epi8(_mm_min_epu8(c, hi), c));
        return _mm_cmpeq_epi32(bytes_in, all);
    };
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Each lane is 0 or -1, which signed saturation keeps through 16 and then 8 bits, so the
        // flags come out as 0 or 255 in pixel order.
        const __m128i low_half = _mm_packs_epi32(holds(source + i), holds(source + i + 4));
        const __m128i high_half = _mm_packs_epi32(holds(source + i + 8), holds(source + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + i), _mm_packs_epi16(low_half, high_half));
    }
    WindowFlagsPlain(source + i, count - i, windows, flags + i);
}
#else
void IntervalFlags(const TColor32* source, std::size_t count, const ChannelIntervals& windows, std::uint8_t* flags)
{
    WindowFlagsPlain(source, count, windows, flags);
}
#endif
