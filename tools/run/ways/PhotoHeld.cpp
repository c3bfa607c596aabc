// --filter: the clean-up needs the whole mask. A first look, in parts at once, finds it, held as
// bits, and keeps the photo at three bytes a pixel; the second makes the outputs band by band
// from what it kept, several bands at once.
#include "engine/pixels/RgbImage.h"
#include "tools/platform/Platform.h"
#include "tools/run/ways/RegionWork.h"

#include "base/Sizes.h"

#include <algorithm>
#include <vector>

namespace {

// The second look's helpers: each needs a part of the first look's own, and each band's buffers
// count in the memory that --filter holds.
constexpr std::size_t most_second_look_helpers = 2;

}  // namespace

PhotoStats PhotoHeld(PhotoJob& work)
{
    RgbImage held(work.photo.Width(), work.photo.Height());
    // A page fault for every 4 kB of it would cost more than storing the photo.
    platform::PreferLargePages(held.Block(), held.BlockBytes());
    // The first look on the decoders of the parts, each storing rows of its own.
    KeptRegions regions(held.Width(), held.Height(), work.selection.ranges,
                        {work.photo.DecodeParts(), work.options.selection.connected}, work.RegionScanners());
    work.photo.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
        regions.AddRows(first_row, rows, source, part);
        held.StoreRows(first_row, rows, source);
        return true;
    });
    regions.Settle(true);
    const std::size_t helpers =
        std::min({work.scan_helpers, static_cast<std::size_t>(work.photo.DecodeParts() - 1), most_second_look_helpers});
    return OutputsOfHeldRegions(
        work, regions,
        [&](std::int32_t first_row, std::int32_t rows, TColor32* into) { held.LoadRows(first_row, rows, into); },
        helpers);
}
