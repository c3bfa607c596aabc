// Engine speed on a 24-megapixel image (6000 x 4000), each figure beside its reference in the
// same run: the scan against copying the same bytes, the clean-up against one plain sweep (and
// on the mask held as bits alone).
#include "engine/edges/DistanceMorph.h"
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/Soften.h"
#include "engine/selection/BoxScan.h"
#include "engine/mask/MaskBits.h"
#include "engine/mask/MaskCleanup.h"
#include "bench/PhotoLike.h"
#include "tests/engine/ReferenceSweeps.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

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
// read nor written; on as many threads as the argument says, in runs of 128 rows, as --filter
// cleans it.
template <TBitmap32 (*MakeMask)()>
void BM_CleanBits(benchmark::State& state)
{
    const MaskBits original = PackMask(MakeMask());
    const CleanupParts parts{static_cast<unsigned>(state.range(0)), 128};
    MaskBits mask;
    for (auto _ : state) {
        state.PauseTiming();
        mask = original;
        state.ResumeTiming();
        CleanMask(mask, parts);
        benchmark::ClobberMemory();
    }
}

// On one thread and on four, by the clock.
void CleanRuns(benchmark::internal::Benchmark* bench)
{
    bench->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The edge steps on the photo's mask, cleaned, as the tool would hold it: each made in bands
// of 128 rows, on as many threads as the argument says. Each figure is also given per
// megapixel and as a share of the tool's whole default job on such a photo (about 120 ms).
const MaskBits& CleanPhotoBits()
{
    static const MaskBits bits = [] {
        MaskBits mask = PackMask(PhotoMask());
        CleanMask(mask);
        return mask;
    }();
    return bits;
}

template <typename MakeBand>
void InBands(int threads, const MakeBand& make_band)
{
    constexpr int band = 128;
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int first; (first = next.fetch_add(band)) < height;) make_band(first, std::min(band, height - first));
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back(work);
    work();
    for (auto& other : others) other.join();
}

// Per megapixel, and as a share of the 120 ms job, from the time an iteration takes.
void EdgeCounters(benchmark::State& state)
{
    const auto per_time = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["s_per_MP"] = benchmark::Counter(24, per_time);
    state.counters["of_job"] = benchmark::Counter(0.120, per_time);
}

template <DistanceMorph::Direction direction>
void BM_Morph10(benchmark::State& state)
{
    const MaskBits& mask = CleanPhotoBits();
    MaskBits out(width, height);
    const DistanceMorph morph(width, height, direction, 10);
    const auto rows = [&mask](std::int32_t y) { return mask.Row(y); };
    for (auto _ : state) {
        InBands(static_cast<int>(state.range(0)),
                [&](int first, int count) { morph.MakeRows(first, count, rows, out.Row(first)); });
        benchmark::ClobberMemory();
    }
    EdgeCounters(state);
}

void BM_Soften10(benchmark::State& state)
{
    const MaskBits& mask = CleanPhotoBits();
    std::vector<std::uint8_t> weights(static_cast<std::size_t>(width) * height);
    const Soften soften(width, height, 10);
    const auto rows = [&mask](std::int32_t y) { return mask.Row(y); };
    for (auto _ : state) {
        InBands(static_cast<int>(state.range(0)), [&](int first, int count) {
            soften.MakeRows(first, count, rows, weights.data() + static_cast<std::size_t>(first) * width);
        });
        benchmark::ClobberMemory();
    }
    EdgeCounters(state);
}

void BM_RefineDefault(benchmark::State& state)
{
    const MaskBits& mask = CleanPhotoBits();
    const TBitmap32& photo = PhotoLike();
    std::vector<std::uint8_t> weights(static_cast<std::size_t>(width) * height);
    const GuidedRefine refine(width, height, GuidedRefine::DefaultRadius(width, height));
    const auto rows = [&mask](std::int32_t y) { return mask.Row(y); };
    const auto colours = [&photo](std::int32_t y) { return photo.ScanLine(y); };
    for (auto _ : state) {
        InBands(static_cast<int>(state.range(0)), [&](int first, int count) {
            refine.MakeRows(first, count, rows, colours, weights.data() + static_cast<std::size_t>(first) * width);
        });
        benchmark::ClobberMemory();
    }
    EdgeCounters(state);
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
BENCHMARK(BM_CleanBits<PhotoMask>)->Name("Photo/CleanBits")->Apply(CleanRuns);
BENCHMARK(BM_OnMask<NoiseMask, OnePlainSweep>)->Name("Noise/OnePlainSweep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<NoiseMask, Clean>)->Name("Noise/CleanMask")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanBits<NoiseMask>)->Name("Noise/CleanBits")->Apply(CleanRuns);
BENCHMARK(BM_OnMask<HairMask, OnePlainSweep>)->Name("Hair/OnePlainSweep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnMask<HairMask, Clean>)->Name("Hair/CleanMask")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanBits<HairMask>)->Name("Hair/CleanBits")->Apply(CleanRuns);

// On one thread and on eight, by the clock.
void EdgeRuns(benchmark::internal::Benchmark* bench)
{
    bench->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Morph10<DistanceMorph::Direction::grow>)->Name("Edges/Grow10")->Apply(EdgeRuns);
BENCHMARK(BM_Morph10<DistanceMorph::Direction::shrink>)->Name("Edges/Shrink10")->Apply(EdgeRuns);
BENCHMARK(BM_Soften10)->Name("Edges/Soften10")->Apply(EdgeRuns);
BENCHMARK(BM_RefineDefault)->Name("Edges/RefineDefault")->Apply(EdgeRuns);

BENCHMARK_MAIN();
