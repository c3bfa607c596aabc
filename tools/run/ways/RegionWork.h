// What the ways with regions share: the checks of the seeds, what --explain says of a region,
// and the outputs made band by band once the regions are settled.
#pragma once

#include "engine/pixels/RgbImage.h"
#include "engine/regions/KeptRegions.h"
#include "tools/run/ways/PartThreads.h"
#include "tools/run/ways/PhotoJob.h"

#include <cstdint>
#include <functional>
#include <vector>

std::vector<PixelPoint> SeedPoints(const Options& options);

// A seed on a pixel that the ranges do not keep, found while the rows go by.
class SeedNotKept : public Exception {
public:
    SeedNotKept(const std::string& message, const PickedPixel& seed) : Exception(message), seed(seed) {}
    PickedPixel seed;
};

// The words that say where the pixel that the ranges keep nearest the seed lies, from one more
// look at the photo: "; the nearest kept pixel is 12,7". Empty where the photo cannot be read
// again (a pipe held whole).
std::string NearestKeptText(InputPhoto& photo, const RangeSelection& selection, const PickedPixel& seed);

// Each seed in rows [first_row, first_row + rows), which the first look has passed, must lie on
// a pixel that the ranges keep. Raises SeedNotKept.
void CheckSeedsIn(const KeptRegions& regions, const Options& options, std::int32_t first_row, std::int32_t rows);

// Only the regions that hold a seed; each seed must lie on a pixel that is kept so far. Raises
// Exception.
void KeepSeeded(KeptRegions& regions, const Options& options);

// What --explain says of the region at a point.
RegionFacts RegionFactsOf(const KeptRegions& regions, const Options& options, const PickedPixel& at);

// A band's mask and picture from the settled regions, counted and explained into `stats`.
void MakeRegionBand(PhotoJob& work, KeptRegions& regions, PhotoStats& stats, std::int32_t first_row, std::int32_t rows,
                    const TColor32* source, TColor32* mask, TColor32* picture);

// The second look of the settled regions: keeps the seeded ones with --connected, then makes
// the outputs band by band from the rows that `read_rows` hands over, and writes them. Where the
// photo is `held`, from there instead: without edge steps several bands at once, made by
// helpers in the first look's parts; where --refine is the one edge step, RefinedHeldOutputs.
// Where the photo `decodes_in_strips` again (InputPhoto::PrepareIndex), its rows come as fast as
// a held photo's, and its bands are made several at once as those are, from the decode itself.
PhotoStats OutputsOfRegions(PhotoJob& work, KeptRegions& regions,
                            const std::function<void(const BandReady&)>& read_rows, const RgbImage* held = nullptr,
                            bool decodes_in_strips = false);
// The outputs of the settled regions of a held photo, refined (RefinedRegions.cpp).
PhotoStats RefinedHeldOutputs(PhotoJob& work, KeptRegions& regions, const RgbImage& held);
