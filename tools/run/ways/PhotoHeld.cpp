// --filter: the clean-up needs the whole mask. A first look, in parts at once, finds it, held as
// bits, and keeps the photo at three bytes a pixel; the second makes the outputs band by band
// from what it kept.
#include "engine/pixels/RgbImage.h"
#include "tools/platform/Platform.h"
#include "tools/run/ways/RegionWork.h"

#include "base/Sizes.h"

#include <algorithm>
#include <vector>

namespace {

// The held photo's rows, band after band as the decoder gives them.
void HeldBands(const RgbImage& held, const BandReady& band_ready)
{
    std::vector<TColor32> rows(
        sizes::product(static_cast<std::uint64_t>(held.Width()), static_cast<std::uint64_t>(band_rows)));
    for (std::int32_t first = 0; first < held.Height(); first += band_rows) {
        const std::int32_t count = std::min(band_rows, held.Height() - first);
        held.LoadRows(first, count, rows.data());
        if (!band_ready(first, count, rows.data())) return;
    }
}

}  // namespace

PhotoStats PhotoHeld(PhotoJob& work)
{
    RgbImage held(work.photo.Width(), work.photo.Height());
    // A page fault for every 4 kB of it would cost more than storing the photo.
    platform::PreferLargePages(held.Block(), held.BlockBytes());
    // The first look on the decoders of the parts, each storing rows of its own.
    KeptRegions regions(held.Width(), held.Height(), work.selection.ranges,
                        {work.photo.DecodeParts(), work.options.selection.connected});
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        regions.AddRows(first_row, rows, source, part);
        held.StoreRows(first_row, rows, source);
        return true;
    });
    regions.Settle(true);
    return OutputsOfRegions(work, regions, [&](const BandReady& band_ready) { HeldBands(held, band_ready); });
}
