// No pixel depends on another row: decode, scan and encode band by band, holding no whole image.
// The bands are decoded in place and scanned beside the decoding thread: by helpers, with the
// picture encoded in strips on more, where the cores allow, or else on the encoding thread, so
// that the photo takes the time that decoding it takes. The pixels are those of Go and Save.
// The edge steps follow a window of rows behind the scan.
#include "base/Uncleared.h"
#include "pipeline/BandStore.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/EdgeSteps.h"
#include "tools/run/ways/PhotoJob.h"
#include "tools/run/ways/MakeAhead.h"
#include "tools/run/ways/ScanAhead.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Decoded bands on their way to the encoding thread.
constexpr std::size_t bands_in_flight = 16;

// What one part of the decode counts with, on its own thread.
struct PartCounts {
    std::unique_ptr<PhotoScanner> scanner;
    std::vector<TColor32> mask, picture;
    PhotoStats stats;
};

void AddCounts(PhotoStats& total, const PhotoStats& counts)
{
    total.in_range += counts.in_range;
    total.soft += counts.soft;
}

// Without an image to write nor a point to explain, only the counts are wanted, in whatever
// order the rows come: each part of the decode scans its own bands.
PhotoStats CountsInParts(PhotoJob& work)
{
    std::vector<PartCounts> parts(static_cast<std::size_t>(work.photo.DecodeParts()));
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        PartCounts& counts = parts[static_cast<std::size_t>(part)];
        if (!counts.scanner) counts.scanner = work.NewScanner();
        const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(work.photo.Width());
        counts.mask.resize(pixels);
        counts.picture.resize(pixels);
        counts.scanner->Scan(source, pixels, counts.mask.data(), counts.picture.data());
        work.RecordRows(counts.stats, first_row, rows, source, counts.mask.data());
        return true;
    });
    work.WarnOfDamage();
    PhotoStats stats = work.NewStats();
    for (const PartCounts& counts : parts) AddCounts(stats, counts.stats);
    return stats;
}

// The rows down to the band of the gathering's last row, whole bands; none where the photo is
// held whole anyway.
std::int32_t RowsHeldFirst(const PhotoJob& work, const SelectionGathering& gathering)
{
    if (work.photo.DecodedWhole()) return 0;
    return std::min(work.photo.Height(), (gathering.LastRow() / band_rows + 1) * band_rows);
}

struct HeldBand {
    std::int32_t first_row, rows;
    const TColor32* source;
};

// With edge steps, which follow a window of rows behind the scan.
PhotoStats EdgesInBands(PhotoJob& work)
{
    BandOutputs outputs(work, EdgeSteps::bands_in_flight, {}, work.JpegWorkers(work.photo.DecodedWhole()));
    PhotoStats stats = work.NewStats();
    RegionFacts facts;
    facts.changed_by = EdgeStepNames(work.options.edges);
    EdgeSteps edges(
        work, outputs,
        [&work, &stats, facts](std::int32_t first_row, std::int32_t rows, const TColor32* source,
                               const TColor32* mask) {
            work.RecordRows(stats, first_row, rows, source, mask, [&](const PickedPixel&) { return facts; });
        },
        work.threads);
    work.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        edges.AddScanned(first_row, rows, source, work.Scanner());
        return true;
    });
    edges.Finish();
    outputs.Complete();
    return stats;
}

// The caller's, made where needed, then one a helper.
std::vector<std::unique_ptr<PhotoScanner>> HelpersScanners(PhotoJob& work)
{
    std::vector<std::unique_ptr<PhotoScanner>> scanners(1);
    for (std::size_t i = 0; i < work.scan_helpers; ++i) scanners.push_back(work.NewScanner());
    return scanners;
}

// Bands scanned and counted by the job's helpers, each with a scanner of its own, and handed on
// in order; CountInto adds up the counts of the bands handed on.
class ScanningAhead {
public:
    ScanningAhead(PhotoJob& work, BandOutputs& outputs)
        : scanners_(HelpersScanners(work)),
          counts_(scanners_.size()),
          ahead_(
              work.photo.Width(), work.scan_helpers,
              [this, &work](std::size_t maker, MakeAhead::Band& band) {
                  // The caller's own where no helper started: the encoding thread may be using
                  // the job's.
                  if (!scanners_[maker]) scanners_[maker] = work.NewScanner();
                  scanners_[maker]->Scan(band.Source(), band.mask.size(), band.mask.data(), band.picture.data());
                  work.CountRows(counts_[maker], band.rows, band.mask.data());
              },
              [&outputs](MakeAhead::Band& made) {
                  PublishMade(outputs, made, [](const MakeAhead::Band&, const TColor32*) {});
              })
    {
    }
    MakeAhead& Bands() { return ahead_; }
    void CountInto(PhotoStats& stats) const
    {
        for (const PhotoStats& counted : counts_) {
            stats.in_range += counted.in_range;
            stats.soft += counted.soft;
        }
    }

private:
    std::vector<std::unique_ptr<PhotoScanner>> scanners_;
    std::vector<PhotoStats> counts_;  // each maker's
    MakeAhead ahead_;                 // last: its helpers end before the scanners go
};

// A photo whose colours are managed, with nothing to gather first: its bands are decoded in
// place and weighed there by helpers (ScanAhead.h), as working out the colours shown costs more
// than the encoding thread has to spare; that thread makes the mask and picture of the weights,
// counts and writes them in order.
PhotoStats ScannedAhead(PhotoJob& work)
{
    const std::size_t width = static_cast<std::size_t>(work.photo.Width());
    BandStore store(bands_in_flight, static_cast<std::size_t>(band_rows) * width);
    ScanAhead ahead([&work] { return std::unique_ptr<RowScanner>(work.NewScanner()); }, work.scan_helpers,
                    work.scan_helpers + 2);
    PhotoStats stats = work.NewStats();
    const auto make = [&](const OutputBand& band, TColor32* mask, TColor32* picture) {
        OutputsOfWeights(band.source, ahead.Take(), static_cast<std::size_t>(band.rows) * width,
                         work.selection.ranges.feather == 0, mask, picture);
        work.RecordRows(stats, band.first_row, band.rows, band.source, mask);
    };
    const auto done = [&](const TColor32* source) {
        ahead.Done();
        store.Give(source);
    };
    BandOutputs outputs(work, bands_in_flight, BandMaking{make, done}, work.JpegWorkers(work.photo.DecodedWhole()));
    work.photo.DecodeBandsInto([&](std::int32_t) { return store.Take(0); },
                               [&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                                   ahead.Add(source, static_cast<std::size_t>(rows) * width);
                                   outputs.PublishSource(first_row, rows, source);
                                   return true;
                               });
    outputs.Complete();
    return stats;
}

}  // namespace

std::uint64_t RowsHeldFirstBytes(const PhotoJob& work, const SelectionGathering& gathering)
{
    return std::uint64_t(RowsHeldFirst(work, gathering)) * std::uint64_t(work.photo.Width()) * sizeof(TColor32);
}

PhotoStats PhotoInBands(PhotoJob& work, SelectionGathering* gathering)
{
    if (work.options.edges.Any()) {
        if (gathering) {
            gathering->Gather(work.photo);
            work.selection = gathering->Selection();
        }
        return EdgesInBands(work);
    }
    const Job& job = work.job;
    if (!gathering && !job.picture_file && !job.mask_file && !job.preview_file && work.options.explain.empty())
        return CountsInParts(work);
    if (work.Colours() && !gathering) return ScannedAhead(work);
    if (gathering && HoldsFirstInParts(work, RowsHeldFirst(work, *gathering)))
        return HeldFirstInParts(work, *gathering, RowsHeldFirst(work, *gathering));
    const std::size_t width = static_cast<std::size_t>(work.photo.Width());
    std::vector<TColor32, Uncleared<TColor32>> held_first(
        gathering ? static_cast<std::size_t>(RowsHeldFirst(work, *gathering)) * width : 0);
    BandStore store(bands_in_flight, static_cast<std::size_t>(band_rows) * width);
    std::vector<HeldBand> held_bands;  // where the bands before the selection are
    std::optional<PhotoStats> stats;   // the encoding thread's until it is done
    const bool rows_held = gathering || work.photo.DecodedWhole();
    const std::size_t jpeg_workers = work.JpegWorkers(rows_held);
    ScanningHelpers helpers(work, rows_held ? work.scan_helpers : 2);
    std::optional<BandOutputs> outputs;  // after the helpers' scanners: its helpers end first
    const auto start_outputs = [&] {
        stats.emplace(work.NewStats());
        const auto make = [&](const OutputBand& band, TColor32* mask, TColor32* picture) {
            work.Scanner().Scan(band.source, static_cast<std::size_t>(band.rows) * width, mask, picture);
            work.RecordRows(*stats, band.first_row, band.rows, band.source, mask);
        };
        const auto done = [&](const TColor32* source) {
            const std::less<const TColor32*> before;
            if (before(source, held_first.data()) || !before(source, held_first.data() + held_first.size()))
                store.Give(source);
        };
        outputs.emplace(work, bands_in_flight, BandMaking{make, done}, jpeg_workers);
        outputs->ScanAheadWhereItPays(helpers, jpeg_workers);
    };
    // Rows held already (before the selection, or of a photo held whole) are made by helpers,
    // several bands at once, and handed on from this thread, which has nothing else to do,
    // while the encoding thread encodes the bands before; a point to explain is explained on the
    // encoding thread alone.
    std::optional<ScanningAhead> ahead;
    const auto make_here = [&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        if (!work.options.explain.empty()) return outputs->PublishSource(first_row, rows, source);
        if (!ahead) ahead.emplace(work, *outputs);
        ahead->Bands().AddHeld(first_row, rows, source);
    };
    const bool held_whole = work.photo.DecodedWhole();
    if (!gathering) start_outputs();
    work.photo.DecodeBandsInto(
        [&](std::int32_t first_row) {
            return outputs ? store.Take(0) : held_first.data() + static_cast<std::size_t>(first_row) * width;
        },
        [&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            if (outputs) {
                if (held_whole)
                    make_here(first_row, rows, source);
                else
                    outputs->PublishSource(first_row, rows, source);
                return true;
            }
            gathering->AddRows(first_row, rows, work.photo.Width(), source);
            held_bands.push_back({first_row, rows, source});
            if (first_row + rows <= gathering->LastRow()) return true;
            // Every row that the selection needs came: the rows held so far go out first.
            work.selection = gathering->Selection();
            start_outputs();
            for (const HeldBand& band : held_bands) make_here(band.first_row, band.rows, band.source);
            if (ahead) ahead->Bands().Finish();  // before the bands that the encoding thread makes
            return true;
        });
    if (ahead) ahead->Bands().Finish();
    outputs->Complete();
    if (ahead) ahead->CountInto(*stats);
    helpers.AddCounts(*stats);
    return *stats;
}
