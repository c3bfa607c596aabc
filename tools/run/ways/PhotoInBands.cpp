// No pixel depends on another row: decode, scan and encode band by band, holding no whole image,
// with the encoding on a second thread. The pixels are those of Go and Save. A photo whose
// colours are managed has helpers scan its bands.
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"
#include "tools/run/ways/ScanAhead.h"

#include <utility>

PhotoStats PhotoInBands(PhotoJob& work)
{
    BandOutputs outputs(work);
    PhotoStats stats = work.NewStats();
    if (work.Colours()) {
        ScanAhead ahead(work, work.scan_helpers, [&](ScanAhead::Band& scanned) {
            OutputBand& band = outputs.Next(scanned.rows);
            std::swap(band.mask, scanned.mask);
            std::swap(band.picture, scanned.picture);
            work.RecordRows(stats, scanned.first_row, scanned.rows, scanned.source.data(), band.mask.data());
            outputs.Publish(scanned.first_row, scanned.source.data(), band);
        });
        work.photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            ahead.Add(first_row, rows, source);
            return true;
        });
        ahead.Finish();
        outputs.Complete();
        return stats;
    }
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
