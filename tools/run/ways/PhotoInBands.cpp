// No pixel depends on another row: decode, scan and encode band by band, holding no whole image,
// with the encoding on a second thread. The pixels are those of Go and Save.
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PhotoJob.h"

PhotoStats PhotoInBands(PhotoJob& work)
{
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
