// The scan of a 24-megapixel photo band by band through a Display P3 profile, against the
// same scan of the photo untagged, for the default box, --delta-e 8 and --hue: each run starts
// with nothing kept, as a photo does, so what it works out once per colour counts too.
#include "bench/PhotoLike.h"
#include "engine/selection/RangeSelection.h"
#include "profiles/ShownSelection.h"
#include "tests/profiles/MadeProfiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int band_rows = 16;

const made::Bytes& P3()
{
    static const made::Bytes bytes = made::DisplayP3();
    return bytes;
}

// The photo as a colour-managed editor stores it in Display P3.
const std::vector<TColor32>& StoredInP3()
{
    static const std::vector<TColor32> stored =
        made::StoredIn(P3(), std::vector<TColor32>(PhotoLike().Bits(), PhotoLike().Bits() + PhotoLike().PixelCount()));
    return stored;
}

std::shared_ptr<const ColourProfile> P3Profile()
{
    std::string why;
    return ColourProfile::FromBytes(P3(), why);
}

RangeSelection SelectionOf(int which)
{
    RangeSelection selection;
    if (which == 0) selection.kept.push_back(ColourBox{{200, 150, 120}, {40, 40, 40}});
    if (which == 1) selection.kept.push_back(PerceptualRange{{200, 150, 120}, 8});
    if (which == 2) selection.kept.push_back(HueRange{20, 15, 20});
    return selection;
}

// Scans the image band by band with `scan(band_start, pixels, mask, picture)`.
template <class Scan>
void ScanBands(const TColor32* pixels, Scan&& scan)
{
    static std::vector<TColor32> mask(static_cast<std::size_t>(width) * band_rows),
        picture(static_cast<std::size_t>(width) * band_rows);
    for (int y = 0; y < height; y += band_rows) {
        const std::size_t count = static_cast<std::size_t>(width) * std::min(band_rows, height - y);
        scan(pixels + static_cast<std::size_t>(y) * width, count, mask.data(), picture.data());
    }
    benchmark::DoNotOptimize(mask.data());
    benchmark::DoNotOptimize(picture.data());
}

void BM_Untagged(benchmark::State& state)
{
    const TColor32* pixels = PhotoLike().Bits();
    for (auto _ : state) {
        SelectionScanner scanner(SelectionOf(static_cast<int>(state.range(0))));
        ScanBands(pixels,
                  [&](const TColor32* p, std::size_t n, TColor32* m, TColor32* q) { scanner.Scan(p, n, m, q); });
    }
}

void BM_DisplayP3(benchmark::State& state)
{
    const TColor32* pixels = StoredInP3().data();
    for (auto _ : state) {
        ShownSelection shared(SelectionOf(static_cast<int>(state.range(0))),
                              std::make_shared<ShownColours>(P3Profile()));
        ShownSelectionScanner scanner(shared);
        ScanBands(pixels,
                  [&](const TColor32* p, std::size_t n, TColor32* m, TColor32* q) { scanner.Scan(p, n, m, q); });
    }
}

}  // namespace

// 0: the default box, 1: --delta-e 8, 2: --hue 20,15.
BENCHMARK(BM_Untagged)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayP3)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
