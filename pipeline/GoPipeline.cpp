#include "pipeline/GoPipeline.h"

#include "base/Sizes.h"
#include "jpeg/JpegImage.h"

#include <exception>

void DrawAndScan(TJPEGImage& jpeg, const CentralColour& centre, const Thresholds& thresholds, GoImages images)
{
    // Go draws, then sizes mask and picture, then scans. Scanning while decoding needs mask and
    // picture first, so their failures are held back until the decode has had its say: a
    // decode error comes first and leaves them empty, as if they had never been sized.
    images.source.SetSize(jpeg.Width(), jpeg.Height());
    std::exception_ptr no_memory;
    try {
        images.mask.SetSize(jpeg.Width(), jpeg.Height());
        images.picture.SetSize(jpeg.Width(), jpeg.Height());
    } catch (const EOutOfMemory&) {
        no_memory = std::current_exception();
        // Neither stays half made, and what one of them got goes back before the decode.
        images.mask.SetSize(0, 0);
        images.picture.SetSize(0, 0);
    }
    try {
        if (no_memory) {
            jpeg.DrawTo(images.source);
        } else {
            jpeg.DrawTo(images.source, [&](std::int32_t first_row, std::int32_t end_row) {
                const TBitmap32& source = images.source;
                const std::size_t count = sizes::pixels(end_row - first_row, source.Width());
                ScanPixels(source.ScanLine(first_row), count, centre, thresholds, images.mask.ScanLine(first_row),
                           images.picture.ScanLine(first_row));
            });
        }
    } catch (...) {
        images.mask.SetSize(0, 0);
        images.picture.SetSize(0, 0);
        throw;
    }
    if (no_memory) std::rethrow_exception(no_memory);
}
