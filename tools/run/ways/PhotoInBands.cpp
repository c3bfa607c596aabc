// No pixel depends on another row: decode, scan and encode band by band, holding no whole image,
// with the encoding on a second thread. The pixels are those of Go and Save.
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"

#include <optional>
#include <vector>

namespace {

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
    BandOutputs outputs(work);
    PhotoStats stats = work.NewStats();
    work.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        OutputBand& band = outputs.Next(rows);
        work.Scanner().Scan(source, band.mask.size(), band.mask.data(), band.picture.data());
        work.RecordRows(stats, first_row, rows, source, band.mask.data());
        outputs.Publish(first_row, source, band);
        return true;
    });
    outputs.Complete();
    return stats;
}
