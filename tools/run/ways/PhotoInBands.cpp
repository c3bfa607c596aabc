// No pixel depends on another row: decode, scan and encode band by band, holding no whole image,
// with the encoding on a second thread. The pixels are those of Go and Save. The edge steps
// follow a window of rows behind.
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/EdgeSteps.h"
#include "tools/run/ways/PhotoJob.h"

#include <optional>

PhotoStats PhotoInBands(PhotoJob& work)
{
    BandOutputs outputs(work, work.options.edges.Any() ? EdgeSteps::bands_in_flight : 4);
    PhotoStats stats = work.NewStats();
    std::optional<EdgeSteps> edges;
    if (work.options.edges.Any()) {
        RegionFacts facts;
        facts.changed_by = EdgeStepNames(work.options.edges);
        edges.emplace(
            work, outputs,
            [&work, &stats, facts](std::int32_t first_row, std::int32_t rows, const TColor32* source,
                                   const TColor32* mask) {
                work.RecordRows(stats, first_row, rows, source, mask, [&](const PickedPixel&) { return facts; });
            },
            work.threads);
    }
    work.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        if (edges) {
            edges->AddScanned(first_row, rows, source, work.Scanner());
            return true;
        }
        OutputBand& band = outputs.Next(rows);
        work.Scanner().Scan(source, band.mask.size(), band.mask.data(), band.picture.data());
        work.RecordRows(stats, first_row, rows, source, band.mask.data());
        outputs.Publish(first_row, source, band);
        return true;
    });
    if (edges) edges->Finish();
    outputs.Complete();
    return stats;
}
