/*
 * Turns source pixels into a mask and a picture by testing each channel against a window of
 * levels. ScanPixels works the windows out once from the centre and thresholds, then gives the
 * whole run to an AVX2, SSE2 or scalar loop, as the build and the processor allow.
 * BuildMaskAndPicture sizes both outputs first and scans the bitmap as one run. InRange applies
 * the rule to one pixel from the distances themselves, without windows.
 */
#include "engine/selection/BoxScan.h"

#include "engine/pixels/CpuFeatures.h"
#include "engine/pixels/PixelsSse2.h"
#include "engine/selection/ScanLoops.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Works in 64 bits because a centre may be any 32-bit value, and its distance from a level may not
// fit in 32.
std::int64_t AbsDiff(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}

// Cuts the window to the levels a byte can have and keeps it as its low end and its span. Centre
// 250 with threshold 10 gives low 240 and span 15; centre 300 with threshold 20 would start at
// 280, above 255, and gives the default window.
ChannelWindow WindowOf(std::int32_t centre, int threshold)
{
    const std::int64_t low = std::max<std::int64_t>(std::int64_t{centre} - threshold, 0);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{centre} + threshold, 255);
    if (threshold < 0 || low > high) return {};
    return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(high - low)};
}

}  // namespace

bool InRange(TColor32 c, const CentralColour& centre, const Thresholds& thresholds)
{
    return AbsDiff(RedOf32(c), centre.red) <= thresholds.red &&
           AbsDiff(GreenOf32(c), centre.green) <= thresholds.green &&
           AbsDiff(BlueOf32(c), centre.blue) <= thresholds.blue;
}

namespace {

void ScanScalar(const TColor32* source, std::size_t count, const ChannelWindow& r, const ChannelWindow& g,
                const ChannelWindow& b, TColor32* mask, TColor32* picture)
{
    ScanLoop(source, count, r, g, b, mask, picture);
}

#if defined(__SSE2__)
// Four pixels at a time. A channel byte v is in its window [lo, hi] when max(v, lo) = v and
// min(v, hi) = v; alpha gets the window [0, 255]. An empty window (lo 255, hi 0) holds no
// value. The outputs are written with streaming stores: nothing reads them soon, and the
// cache lines need not be fetched first.
void ScanSse2(const TColor32* source, std::size_t count, const ChannelWindow& r, const ChannelWindow& g,
              const ChannelWindow& b, TColor32* mask, TColor32* picture)
{
    const auto bounds = [&](bool low) {
        const auto edge = [low](const ChannelWindow& w) -> TColor32 {
            if (w.span < 0 || w.low > 255) return low ? 255u : 0u;
            return static_cast<TColor32>(low ? w.low : w.low + w.span);
        };
        return _mm_set1_epi32(static_cast<int>((low ? 0u : 0xFF000000u) | edge(r) << 16 | edge(g) << 8 | edge(b)));
    };
    const __m128i lo = bounds(true);
    const __m128i hi = bounds(false);
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));

    std::size_t i = 0;
    // Streaming stores want 16-byte aligned targets; the head goes the scalar way.
    while (i < count &&
           ((reinterpret_cast<std::uintptr_t>(mask + i) | reinterpret_cast<std::uintptr_t>(picture + i)) & 15))
        ++i;
    ScanScalar(source, i, r, g, b, mask, picture);
    // Tested again because the loop above also stops on reaching count.
    const bool aligned =
        ((reinterpret_cast<std::uintptr_t>(mask + i) | reinterpret_cast<std::uintptr_t>(picture + i)) & 15) == 0;
    if (aligned) {
        for (; i + 4 <= count; i += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            // SSE2 has no unsigned byte comparison, so the window test is made of max, min and
            // equality.
            const __m128i bytes_in =
                _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c, lo), c), _mm_cmpeq_epi8(_mm_min_epu8(c, hi), c));
            // A pixel counts only if all four of its bytes passed; comparing whole 32-bit lanes
            // turns a partial match into 0.
            const __m128i in = _mm_cmpeq_epi32(bytes_in, all);
            const __m128i grey = sse2_pixels::GreyValues(c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(picture + i),
                             _mm_or_si128(_mm_and_si128(in, c), _mm_andnot_si128(in, grey)));
            // Gives 0xFFFFFFFF in range and 0xFF000000 out of it.
            _mm_stream_si128(reinterpret_cast<__m128i*>(mask + i), _mm_or_si128(in, opaque));
        }
        // Streaming stores are weakly ordered; the fence puts them before any later store, such as
        // one that tells another thread the band is done.
        _mm_sfence();
    }
    // At most three pixels are left here.
    ScanScalar(source + i, count - i, r, g, b, mask + i, picture + i);
}
#endif

}  // namespace

void ScanPixels(const TColor32* source, std::size_t count, const CentralColour& centre, const Thresholds& thresholds,
                TColor32* mask, TColor32* picture)
{
    const ChannelWindow r = WindowOf(centre.red, thresholds.red);
    const ChannelWindow g = WindowOf(centre.green, thresholds.green);
    const ChannelWindow b = WindowOf(centre.blue, thresholds.blue);
#if defined(SELKORA_AVX2)
    // Asked at run time, since a build that includes the AVX2 loop may run on a processor without
    // it.
    if (CpuHasAvx2()) return avx2::ScanLoop(source, count, r, g, b, mask, picture);
#endif
#if defined(__SSE2__)
    ScanSse2(source, count, r, g, b, mask, picture);
#else
    ScanScalar(source, count, r, g, b, mask, picture);
#endif
}

void BuildMaskAndPicture(const TBitmap32& source, const CentralColour& centre, const Thresholds& thresholds,
                         TBitmap32& mask, TBitmap32& picture)
{
    mask.SetSize(source.Width(), source.Height());
    picture.SetSize(source.Width(), source.Height());
    // Returns after the resizing, so an empty source still leaves both outputs with its size.
    if (source.Empty()) return;
    ScanPixels(source.Bits(), source.PixelCount(), centre, thresholds, mask.Bits(), picture.Bits());
}
