// No pixel depends on another row: decode, scan and encode band by band, holding no whole image.
// The bands are decoded in place and scanned on the encoding thread, which has time to spare,
// so that the photo takes the time that decoding it takes. The pixels are those of Go and Save.
#include "pipeline/BandStore.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"

#include <optional>
#include <vector>

namespace {

// Decoded bands on their way to the encoding thread.
constexpr std::size_t bands_in_flight = 8;

// What one part of the decode counts with, on its own thread.
struct PartCounts {
    std::optional<SelectionScanner> scanner;
    std::vector<TColor32> mask, picture;
    PhotoStats stats;
};

// Without an image to write nor a point to explain, only the counts are wanted, in whatever
// order the rows come: each part of the decode scans its own bands.
PhotoStats CountsInParts(PhotoJob& work)
{
    std::vector<PartCounts> parts(static_cast<std::size_t>(work.photo.DecodeParts()));
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        PartCounts& counts = parts[static_cast<std::size_t>(part)];
        if (!counts.scanner) counts.scanner.emplace(work.selection.ranges);
        const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(work.photo.Width());
        counts.mask.resize(pixels);
        counts.picture.resize(pixels);
        counts.scanner->Scan(source, pixels, counts.mask.data(), counts.picture.data());
        work.RecordRows(counts.stats, first_row, rows, source, counts.mask.data());
        return true;
    });
    work.WarnOfDamage();
    PhotoStats stats = work.NewStats();
    for (const PartCounts& counts : parts) {
        stats.in_range += counts.stats.in_range;
        stats.soft += counts.stats.soft;
    }
    return stats;
}

}  // namespace

PhotoStats PhotoInBands(PhotoJob& work)
{
    const Job& job = work.job;
    if (!job.picture_file && !job.mask_file && !job.preview_file && work.options.explain.empty())
        return CountsInParts(work);
    BandStore store(bands_in_flight,
                    static_cast<std::size_t>(band_rows) * static_cast<std::size_t>(work.photo.Width()));
    PhotoStats stats = work.NewStats();  // the encoding thread's until it is done
    BandOutputs outputs(work, bands_in_flight,
                        BandMaking{[&](const OutputBand& band, TColor32* mask, TColor32* picture) {
                                       const std::size_t pixels = static_cast<std::size_t>(band.rows) *
                                                                  static_cast<std::size_t>(work.photo.Width());
                                       work.Scanner().Scan(band.source, pixels, mask, picture);
                                       work.RecordRows(stats, band.first_row, band.rows, band.source, mask);
                                   },
                                   [&](const TColor32* source) { store.Give(source); }});
    work.photo.DecodeBandsInto([&](std::int32_t) { return store.Take(0); },
                               [&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                                   outputs.PublishSource(first_row, rows, source);
                                   return true;
                               });
    outputs.Complete();
    return stats;
}
