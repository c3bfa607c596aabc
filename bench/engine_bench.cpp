// Engine speed on a 24-megapixel image (6000 x 4000), each figure beside its reference in the
// same run: the scan against copying the same bytes, the clean-up against one plain sweep (and
// on the mask held as bits alone).
#include "engine/selection/BoxScan.h"
#include "engine/mask/MaskBits.h"
#include "engine/mask/MaskCleanup.h"
#include "bench/PhotoLike.h"
#include "tests/engine/ReferenceSweeps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

const CentralColour photo_centre{200, 150, 120};
const Thresholds photo_thresholds{40, 40, 40};

TBitmap32 PhotoMask()
{
    TBitmap32 mask, picture;
    BuildMaskAndPicture(PhotoLike(), photo_centre, photo_thresholds, mask, picture);
    return mask;
}

TBitmap32 NoiseMask()
{
    TBitmap32 mask;
    mask.SetSize(width, height);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < mask.PixelCount(); ++i) mask.Bits()[i] = (random() & 1) ? mask_white : mask_black;
    return mask;
}

// A white blob with a two-pixel zig-zag hair hanging to the last interior row: the plain sweeps
// peel the hair one row per sweep.
TBitmap32 HairMask()
{
    TBitmap32 mask;
    mask.SetSize(width, height);
    std::fill(mask.Bits(), mask.Bits() + mask.PixelCount(), mask_black);
    for (int y = 100; y < 1100; ++y)
        for (int x = 2000; x < 4000; ++x) mask.WritePixel(x, y, mask_white);
    const int c = 3000;
    for (int y = 1100; y < height - 1; ++y) {
        const int left = c + (y % 2);
        mask.WritePixel(left, y, mask_white);
        mask.WritePixel(left + 1, y, mask_white);
    }
    return mask;
}

// Output buffers touched once before timing, so that no figure counts first-touch page faults.
void Prepare(TBitmap32& bmp)
{
    bmp.SetSize(width, height);
    std::memset(bmp.Bits(), 0, bmp.PixelCount() * sizeof(TColor32));
}

void Bytes(benchmark::State& state, std::size_t pixels_touched)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels_touched * sizeof(TColor32)));
}

void BM_ScanMaskAndPicture(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    TBitmap32 mask, picture;
    Prepare(mask);
    Prepare(picture);
    for (auto _ : state) {
        ScanPixels(source.Bits(), source.PixelCount(), photo_centre, photo_thresholds, mask.Bits(), picture.Bits());
        benchmark::ClobberMemory();
    }
    Bytes(state, 3 * source.PixelCount());
}

// The reference: the same bytes copied, the source into both mask and picture.
void BM_CopySameBytes(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    TBitmap32 mask, picture;
    Prepare(mask);
    Prepare(picture);
    const std::size_t bytes = source.PixelCount() * sizeof(TColor32);
    for (auto _ : state) {
        std::memcpy(mask.Bits(), source.Bits(), bytes);
        std::memcpy(picture.Bits(), source.Bits(), bytes);
        benchmark::ClobberMemory();
    }
    Bytes(state, 3 * source.PixelCount());
}

// Go's working bitmaps: freed and made anew, then filled.
void BM_GoBitmapsAnewAndScan(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    auto mask = std::make_unique<TBitmap32>();
    auto picture = std::make_unique<TBitmap32>();
    for (auto _ : state) {
        mask = std::make_unique<TBitmap32>();
        picture = std::make_unique<TBitmap32>();
        BuildMaskAndPicture(source, photo_centre, photo_thresholds, *mask, *picture);
        benchmark::ClobberMemory();
    }
}

// The picture rebuilt from source and mask: against the same bytes read and written by the
// plainest loop there is.
void BM_ApplyMask(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    const TBitmap32 mask = PhotoMask();
    TBitmap32 picture;
    Prepare(picture);
    for (auto _ : state) {
        ApplyMask(source, mask, picture);
        benchmark::ClobberMemory();
    }
    Bytes(state, 3 * source.PixelCount());
}

void BM_AndSameBytes(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    const TBitmap32 mask = PhotoMask();
    TBitmap32 picture;
    Prepare(picture);
    for (auto _ : state) {
        const TColor32* s = source.Bits();
        const TColor32* m = mask.Bits();
        TColor32* p = picture.Bits();
        for (std::size_t i = 0; i < source.PixelCount(); ++i) p[i] = s[i] & m[i];
        benchmark::ClobberMemory();
    }
    Bytes(state, 3 * source.PixelCount());
}

// The same from the mask held as bits, row by row, against copying the source.
void BM_ApplyMaskRows(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    const MaskBits mask = PackMask(PhotoMask());
    TBitmap32 picture;
    Prepare(picture);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < height; ++y)
            ApplyMaskRow(source.ScanLine(y), mask.Row(y), width, picture.ScanLine(y));
        benchmark::ClobberMemory();
    }
    Bytes(state, 2 * source.PixelCount());
}

void BM_CopySource(benchmark::State& state)
{
    const TBitmap32& source = PhotoLike();
    TBitmap32 picture;
    Prepare(picture);
    for (auto _ : state) {
        std::memcpy(picture.Bits(), source.Bits(), source.PixelCount() * sizeof(TColor32));
        benchmark::ClobberMemory();
    }
    Bytes(state, 2 * source.PixelCount());
}

void Clean(TBitmap32& mask)
{
    CleanMask(mask);
}

// The reference: one plain removal sweep over the same mask.
void OnePlainSweep(TBitmap32& mask)
{
    benchmark::DoNotOptimize(reference::RemovalSweep(mask));
}

// An operation on a fresh copy of the mask each time; the copying is not timed.
template <TBitmap32 (*MakeMask)(), void (*Operation)(TBitmap32&)>
void BM_OnMask(benchmark::State& state)
{
    const TBitmap32 original = MakeMask();
    TBitmap32 mask;
    for (auto _ : state) {
        state.PauseTiming();
        mask.Assign(&original);
        state.ResumeTiming();
        Operation(mask);
        benchmark::ClobberMemory();
    }
}

// The clean-up on the mask held as bits alone: what is left once the 32-bit mask is neither
// read nor written.
template <TBitmap32 (*MakeMask)()>
void BM_CleanBits(benchmark::State& state)
{
    const MaskBits original = PackMask(MakeMask());
    MaskBits mask;
    for (auto _ : state) {
        state.PauseTiming();
        mask = original;
        state.ResumeTiming();
        CleanMask(mask);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMaskAndPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoBitmapsAnewAndScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AndSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMaskRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<PhotoMask, OnePlainSweep>)->Name("Photo/OnePlainSweep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<PhotoMask, Clean>)->Name("Photo/CleanMask")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanBits<PhotoMask>)->Name("Photo/CleanBits")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<NoiseMask, OnePlainSweep>)->Name("Noise/OnePlainSweep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<NoiseMask, Clean>)->Name("Noise/CleanMask")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanBits<NoiseMask>)->Name("Noise/CleanBits")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<HairMask, OnePlainSweep>)->Name("Hair/OnePlainSweep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<HairMask, Clean>)->Name("Hair/CleanMask")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanBits<HairMask>)->Name("Hair/CleanBits")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
