// The regions of a mask that hold a seed (as FindSeededRegions finds them), found while the
// mask's rows come one after another from the top, so that a row's part of the region is known
// long before the last row came. A row is settled once every region that reaches it either
// holds a seed (it is kept) or has ended without one (it is not): a region with no pixel in the
// row just added can grow no more. A region that goes on without a seed holds back the rows
// from its top down.
//
// It labels runs (set bits side by side in a row) and joins those that touch across two rows
// (8-connected). What it holds beyond the region's bits is the runs of the rows not settled
// yet, HeldRuns() of them, and a label for about twice as many: a caller that cannot afford
// more stops adding rows and finds the rest of the region another way.
#pragma once

#include "engine/regions/ConnectedRegions.h"
#include "engine/mask/MaskBits.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class SeededRegionsByRows {
public:
    // Seeds outside the mask hold no region; nor does one on a clear bit.
    SeededRegionsByRows(std::int32_t width, std::int32_t height, std::vector<PixelPoint> seeds);

    // Row AddedRows() of the mask, as bits (a row of MaskBits). Writes each row that it settles
    // into the same row of `region` (of the mask's size), whole: the region's bits set, the
    // others clear. The last row settles every row.
    void AddRow(const std::uint64_t* row, MaskBits& region);

    std::int32_t AddedRows() const { return added_; }
    // Rows [0, SettledRows()) of the region are written and final.
    std::int32_t SettledRows() const { return settled_; }
    // The runs of the rows added and not yet settled.
    std::size_t HeldRuns() const { return held_runs_; }

    // A label's size in the list of runs, for callers that weigh HeldRuns() in bytes.
    static constexpr std::size_t bytes_per_run = 12;

private:
    struct Run {
        std::int32_t start, end;  // bits [start, end)
        std::int32_t label;
    };
    using Runs = std::vector<Run>;

    std::int32_t NewLabel(std::int32_t top);
    std::int32_t Root(std::int32_t label);
    void Join(std::int32_t a, std::int32_t b);
    void RunsOf(const std::uint64_t* row, std::int32_t y, Runs& runs);
    void WriteRow(const Runs& runs, std::uint64_t* region_row);
    // Drops the labels that no held run and no run of the last row reaches any more.
    void DropDeadLabels();

    std::int32_t width_, height_;
    std::vector<PixelPoint> seeds_;  // top to bottom
    std::size_t next_seed_ = 0;
    std::int32_t added_ = 0, settled_ = 0;

    // Labels: each run gets one, and the runs that touch are joined into one region.
    std::vector<std::int32_t> parent_;  // a region's root is its own parent
    std::vector<std::int32_t> top_;     // at a root: the region's first row
    std::vector<std::uint8_t> seeded_;  // at a root: 1 when the region holds a seed

    std::deque<Runs> held_;  // rows [settled_, added_)
    std::size_t held_runs_ = 0;
    Runs last_row_;            // row added_ - 1, which the next row touches
    std::vector<Runs> spare_;  // emptied rows, to fill again without allocating
};
