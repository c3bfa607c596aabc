// --filter: the clean-up needs the whole mask. A first look, in parts at once, finds it, held as
// bits, and keeps the photo at three bytes a pixel; the second makes the outputs band by band
// from what it kept, several bands at once. Where a pick, a sample or a kept object reads the photo first, the first
// look only keeps the photo: the selection is read from there, and the mask weighed from there
// on every thread, so that the photo is decoded once. A photo that decodes from a kept index of
// its rows is not held at all: decoding it again in strips on the cores costs less than its
// three bytes a pixel.
#include "engine/pixels/RgbImage.h"
#include "tools/platform/Platform.h"
#include "tools/run/ways/RegionWork.h"

#include "base/Sizes.h"

#include <algorithm>
#include <vector>

namespace {

// The held photo's rows from `first_row` on, band after band as the decoder gives them.
void HeldBands(const RgbImage& held, const BandReady& band_ready, std::int32_t first_row = 0)
{
    std::vector<TColor32> rows(
        sizes::product(static_cast<std::uint64_t>(held.Width()), static_cast<std::uint64_t>(band_rows)));
    for (std::int32_t first = first_row; first < held.Height(); first += band_rows) {
        const std::int32_t count = std::min(band_rows, held.Height() - first);
        held.LoadRows(first, count, rows.data());
        if (!band_ready(first, count, rows.data())) return;
    }
}

// The rows that the gathering needs, and no others.
void GatherFromHeld(const RgbImage& held, SelectionGathering& gathering)
{
    HeldBands(
        held,
        [&](std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
            gathering.AddRows(first_row, rows, held.Width(), pixels);
            return first_row + rows <= gathering.LastRow();
        },
        gathering.FirstRow());
}

// The regions' first look at the held photo, in as many parts as `threads`, one a thread.
void WeighHeld(const RgbImage& held, KeptRegions& regions, unsigned threads)
{
    const std::int32_t height = held.Height(), parts = static_cast<std::int32_t>(threads);
    RunInParts(parts, threads, [&](std::int32_t part) {
        std::vector<TColor32> rows(sizes::pixels(band_rows, held.Width()));
        const std::int32_t end = static_cast<std::int32_t>(std::int64_t{height} * (part + 1) / parts);
        for (std::int32_t first = static_cast<std::int32_t>(std::int64_t{height} * part / parts); first < end;
             first += band_rows) {
            const std::int32_t count = std::min(band_rows, end - first);
            held.LoadRows(first, count, rows.data());
            regions.AddRows(first, count, rows.data(), part);
        }
    });
}

// The first look on the decoders of the parts; the outputs from a second decode from the index.
PhotoStats DecodedTwice(PhotoJob& work)
{
    KeptRegions regions(work.photo.Width(), work.photo.Height(), work.selection.ranges,
                        {work.photo.DecodeParts(), work.options.selection.connected, true}, work.RegionScanners());
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        regions.AddRows(first_row, rows, source, part);
        return true;
    });
    regions.Settle(true, work.threads);
    return OutputsOfRegions(
        work, regions, [&](const BandReady& band_ready) { work.photo.DecodeBands(band_ready); }, nullptr, true);
}

}  // namespace

PhotoStats PhotoHeld(PhotoJob& work, SelectionGathering* gathering)
{
    if (!gathering && work.photo.PrepareIndex()) return DecodedTwice(work);
    RgbImage held(work.photo.Width(), work.photo.Height());
    // A page fault for every 4 kB of it would cost more than storing the photo.
    platform::PreferLargePages(held.Block(), held.BlockBytes());
    if (gathering) {
        work.photo.DecodeBandsInParts([&](int, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            held.StoreRows(first_row, rows, source);
            return true;
        });
        GatherFromHeld(held, *gathering);
        work.selection = gathering->Selection();
        const unsigned parts = std::max(work.threads, 1u);
        KeptRegions regions(held.Width(), held.Height(), work.selection.ranges,
                            {static_cast<int>(parts), work.options.selection.connected, true}, work.RegionScanners());
        WeighHeld(held, regions, parts);
        regions.Settle(true, work.threads);
        return OutputsOfRegions(
            work, regions, [&](const BandReady& band_ready) { HeldBands(held, band_ready); }, &held);
    }
    // The first look on the decoders of the parts, each storing rows of its own.
    KeptRegions regions(held.Width(), held.Height(), work.selection.ranges,
                        {work.photo.DecodeParts(), work.options.selection.connected, true}, work.RegionScanners());
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        regions.AddRows(first_row, rows, source, part);
        held.StoreRows(first_row, rows, source);
        return true;
    });
    regions.Settle(true, work.threads);
    return OutputsOfRegions(
        work, regions, [&](const BandReady& band_ready) { HeldBands(held, band_ready); }, &held);
}
