// --connected with --feather: the regions that hold a seed need the whole mask, and the soft
// edge grows out from them. A first look finds the mask, held as bits, on the decoders of the parts, as
// nothing is written before it ends; the photo is then decoded again for the outputs.
#include "tools/run/ways/RegionWork.h"

PhotoStats TwoLooks(PhotoJob& work)
{
    KeptRegions regions(work.photo.Width(), work.photo.Height(), work.selection.ranges,
                        {work.photo.DecodeParts(), work.options.selection.connected});
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        regions.AddRows(first_row, rows, source, part);
        return true;
    });
    regions.Settle(false);
    return OutputsOfRegions(work, regions, [&](const BandReady& band_ready) { work.photo.DecodeBands(band_ready); });
}
