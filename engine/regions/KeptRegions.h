// The kept region of a photo when it depends on more than each pixel's own colour: the hard
// mask of a selection, cleaned of specks and holes (CleanMask) and cut down to the regions
// that hold a seed (KeepSeededRegions), in that order; then the soft edge grows out from what
// is left, through pixels within the feather (8 neighbours), so that a speck that the clean-up
// removed leaves no soft ghost behind. Made from two looks at the photo's rows, so that no
// whole image need be held: the first finds the mask, the second makes the outputs.
//
// It holds the masks as bits (MaskBits): two bits a pixel, four with a feather (what the ranges
// keep, what is left of it, and the edge before and after it grew), besides what the clean-up
// (MaskCleanup.h) and the regions (ConnectedRegions.h) take while they work.
#pragma once

#include "engine/regions/ConnectedRegions.h"
#include "engine/selection/RangeSelection.h"
#include "engine/regions/SeededRegionsByRows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What weighs a part's rows for a selection: by default a SelectionScanner of the pixels' own
// numbers; a caller may decide by other colours that the numbers stand for.
class RowScanner {
public:
    virtual ~RowScanner() = default;
    virtual void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) = 0;
    virtual void Scan(const TColor32* source, std::size_t count, TColor32* mask, TColor32* picture) = 0;
};
using RowScannerMaker = std::function<std::unique_ptr<RowScanner>(const RangeSelection& selection)>;

// How the first look comes: in `parts` runs of rows at once (see KeptRegions::AddRows); and
// `seeded` where KeepSeeded is to follow, `cleaned` where Settle(true) is, whose memory the
// first look then makes ready as it goes.
struct FirstLookPlan {
    int parts = 1;
    bool seeded = false;
    bool cleaned = false;
};

class KeptRegions {
public:
    // `scanner` makes what weighs the rows, one for each part and rule (none: SelectionScanner).
    KeptRegions(std::int32_t width, std::int32_t height, const RangeSelection& selection, FirstLookPlan plan = {},
                const RowScannerMaker& scanner = {});

    // First look: rows [first_row, first_row + rows) of one part, in order within the part. Each
    // part (0 to parts - 1) may come from a thread of its own, at the same time as the others.
    void AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, int part = 0);

    // Without a clean-up or a feather, the first look (in one part) may follow the seeds as the
    // rows come (SeededRegionsByRows): the region of rows [0, SettledRows()) is then final, and
    // MakeRows may make them, also on another thread, while the first look goes on. Once every
    // row came, all are settled, and neither Settle nor KeepSeeded follows. A caller that stops
    // following has KeepSeeded settle the other rows once every row came; the settled rows stay
    // as they are meanwhile.
    void FollowSeeds(const std::vector<PixelPoint>& seeds);
    void StopFollowingSeeds();
    std::int32_t SettledRows() const { return follower_ ? follower_->SettledRows() : settled_rows_; }
    // The runs that following holds, SeededRegionsByRows::bytes_per_run each.
    std::size_t HeldRuns() const { return follower_ ? follower_->HeldRuns() : 0; }

    // Once every row came: the region is what the ranges keep, cleaned where asked, on up to
    // `threads` threads.
    void Settle(bool clean, unsigned threads = 1);
    // Then, where asked, only its parts that hold one of the seeds.
    void KeepSeeded(const std::vector<PixelPoint>& seeds);

    // How a feather's soft edge grows from the region, once, before the first rows are made: by
    // default into every pixel of the edge that joins it (GrowIntoEdge); a caller may bound it.
    using EdgeGrower = std::function<void(MaskBits& region, const MaskBits& edge)>;
    void GrowSoftEdgeWith(EdgeGrower grower) { edge_grower_ = std::move(grower); }

    // Second look: mask and picture of the rows, from the same source rows as the first. The
    // soft edge grows from the region before the first rows are made. Each part of the first
    // look may make rows at once, from a thread of its own, once MakeReady was called.
    void MakeRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, TColor32* mask, TColor32* picture,
                  int part = 0);
    // Grows the soft edge, where not done yet, so that MakeRows changes nothing shared.
    void MakeReady();
    // The parts of the first look, which the second may make rows in.
    int Parts() const { return static_cast<int>(lookers_.size()); }
    // Without a feather, MakeRows reads the region's bits alone, in any part given.
    bool MadeFromBitsAlone() const { return feather_ == 0; }
    // Once settled and seeded, without a feather: the bits of what the ranges keep go, as only
    // KeptByRanges would read them, which is then not to be asked.
    void ForgetRanges();

    // For explaining a pixel: whether the ranges keep it (the hard rule), and whether it is in
    // the region once settled.
    bool KeptByRanges(std::int32_t x, std::int32_t y) const { return ranges_.White(x, y); }
    bool InRegion(std::int32_t x, std::int32_t y) const { return Region().White(x, y); }
    // A row of the region as bits (MaskBits::Row), once settled.
    const std::uint64_t* RegionRow(std::int32_t y) const { return Region().Row(y); }

private:
    // What a part's rows are weighed with.
    struct Looker {
        std::unique_ptr<RowScanner> hard;
        std::unique_ptr<RowScanner> soft;                 // with a feather
        std::vector<std::uint8_t> weights, soft_weights;  // one row's
    };

    void GrowSoftEdge();
    const MaskBits& Region() const { return region_made_ ? region_ : ranges_; }

    std::int32_t width_, height_;
    int feather_;
    std::vector<std::unique_ptr<Looker>> lookers_;   // one a part; the second look uses the first
    MaskBits ranges_;                                // kept by the hard rule
    MaskBits edge_;                                  // with a feather: weighed, yet not kept by the hard rule
    MaskBits region_;                                // what is left once settled
    bool region_made_ = false;                       // else the region is all of ranges_
    bool region_started_ = false;                    // region_ holds ranges_, as the first look wrote both
    std::unique_ptr<SeededRegionsByRows> follower_;  // writes region_ while the first look goes
    bool stopped_following_ = false;
    std::int32_t settled_rows_ = 0;  // once following stopped
    MaskBits seeded_;                // where KeepSeeded follows: cleared by the first look
    bool seeded_ready_ = false;      // seeded_ is clear, not yet the region
    MaskBits grown_;                 // the region with the edge it reaches
    EdgeGrower edge_grower_ = GrowIntoEdge;
    bool edge_grown_ = false;
};
