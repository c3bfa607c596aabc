/*
 * Labels the runs of set bits in each row as it arrives, joins the labels of touching runs into
 * regions, and writes a row of the output once no later row can change it. Labels form a
 * union-find: parent_, top_ and seeded_ share one index, and top_ and seeded_ are up to date only
 * at a root, so they are read through Root. Rows must come in order from 0, since AddRow counts
 * them itself. Until a row settles, its runs wait in held_, whose front is row settled_.
 */
#include "engine/regions/SeededRegionsByRows.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// The first bit at or after `from` that is `set` (or `width` when none), in a row of bits whose
// bits past the width are clear.
std::int32_t NextBit(const std::uint64_t* row, std::int32_t width, std::int32_t from, bool set)
{
    while (from < width) {
        std::uint64_t word = row[from / 64];
        // Inverting also sets the bits past the width, so a run that reaches the edge ends there:
        // with width 70 and all bits set, the second word gives 64 + 6 = 70.
        if (!set) word = ~word;
        word &= ~std::uint64_t{0} << (from % 64);
        if (word != 0) return std::min(width, (from / 64) * 64 + std::countr_zero(word));
        from = (from / 64 + 1) * 64;
    }
    return width;
}

// The entry of a label, which is never negative.
template <class Entries>
auto& At(Entries& entries, std::int32_t label)
{
    return entries[static_cast<std::size_t>(label)];
}

}  // namespace

SeededRegionsByRows::SeededRegionsByRows(std::int32_t width, std::int32_t height, std::vector<PixelPoint> seeds)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), seeds_(std::move(seeds))
{
    std::erase_if(seeds_, [&](const PixelPoint& p) { return p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_; });
    // Row order lets next_seed_ pass over the seeds just once as the rows come.
    std::sort(seeds_.begin(), seeds_.end(),
              [](const PixelPoint& a, const PixelPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

std::int32_t SeededRegionsByRows::NewLabel(std::int32_t top)
{
    const auto label = static_cast<std::int32_t>(parent_.size());
    parent_.push_back(label);
    top_.push_back(top);
    seeded_.push_back(0);
    return label;
}

std::int32_t SeededRegionsByRows::Root(std::int32_t label)
{
    while (At(parent_, label) != label) {
        // Halves the path while climbing: with 5 -> 3 -> 1, label 5 is pointed straight at 1.
        At(parent_, label) = At(parent_, At(parent_, label));
        label = At(parent_, label);
    }
    return label;
}

void SeededRegionsByRows::Join(std::int32_t a, std::int32_t b)
{
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    At(parent_, b) = a;
    At(top_, a) = std::min(At(top_, a), At(top_, b));
    At(seeded_, a) |= At(seeded_, b);
}

void SeededRegionsByRows::RunsOf(const std::uint64_t* row, std::int32_t y, Runs& runs)
{
    runs.clear();
    for (std::int32_t x = NextBit(row, width_, 0, true); x < width_;) {
        const std::int32_t end = NextBit(row, width_, x, false);
        runs.push_back({x, end, NewLabel(y)});
        x = NextBit(row, width_, end, true);
    }
    for (; next_seed_ < seeds_.size() && seeds_[next_seed_].y == y; ++next_seed_) {
        const std::int32_t x = seeds_[next_seed_].x;
        const auto run =
            std::upper_bound(runs.begin(), runs.end(), x, [](std::int32_t at, const Run& r) { return at < r.start; });
        // Only the last run starting at or before x can hold the seed. As end is exclusive, a seed
        // at 5 misses the run [2, 5).
        if (run != runs.begin() && x < std::prev(run)->end) At(seeded_, Root(std::prev(run)->label)) = 1;
    }
}

void SeededRegionsByRows::WriteRow(const Runs& runs, std::uint64_t* region_row)
{
    std::fill_n(region_row, (static_cast<std::size_t>(width_) + 63) / 64, 0);
    for (const Run& run : runs)
        if (At(seeded_, Root(run.label))) SetRowBits(region_row, run.start, run.end - 1);
}

void SeededRegionsByRows::AddRow(const std::uint64_t* row, MaskBits& region)
{
    const std::int32_t y = added_++;
    Runs runs;
    if (!spare_.empty()) {
        runs = std::move(spare_.back());
        spare_.pop_back();
    }
    RunsOf(row, y, runs);

    // Runs of two rows touch where they overlap or meet at a corner.
    std::size_t first_above = 0;
    // Both rows are sorted, so first_above only moves forward. Exclusive ends make equality a
    // corner touch: [2, 5) above meets [5, 8) below. The inner loop leaves first_above alone, as
    // one run above may touch several below.
    for (const Run& run : runs) {
        while (first_above < last_row_.size() && last_row_[first_above].end < run.start) ++first_above;
        for (std::size_t k = first_above; k < last_row_.size() && last_row_[k].start <= run.end; ++k)
            Join(run.label, last_row_[k].label);
    }

    // A region without a seed that reaches this row may still grow to one: its rows wait.
    std::int32_t settle_to = y + 1 == height_ ? height_ : y + 1;
    if (y + 1 < height_)
        for (const Run& run : runs) {
            const std::int32_t root = Root(run.label);
            // If an unseeded region reaching row 9 began in row 4, only rows 0 to 3 settle now. A
            // seeded region holds nothing back, for it is kept however it grows.
            if (!At(seeded_, root)) settle_to = std::min(settle_to, At(top_, root));
        }

    // A copy, because the held runs may be written and recycled below while the next row still
    // needs these.
    last_row_ = runs;
    held_runs_ += runs.size();
    held_.push_back(std::move(runs));
    for (; settled_ < settle_to; ++settled_) {
        WriteRow(held_.front(), region.Row(settled_));
        held_runs_ -= held_.front().size();
        spare_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    if (spare_.size() > 4) spare_.resize(4);
    if (parent_.size() > 2 * (held_runs_ + last_row_.size()) + 4096) DropDeadLabels();
}

// Renumbers the roots still in use from 0. Both loops must finish before parent_ is rebuilt, since
// Root reads the old links, and last_row_ shares the renaming so that its copies still match the
// held runs.
void SeededRegionsByRows::DropDeadLabels()
{
    std::vector<std::int32_t> renamed(parent_.size(), -1);
    std::vector<std::int32_t> top;
    std::vector<std::uint8_t> seeded;
    const auto rename = [&](Run& run) {
        const std::int32_t root = Root(run.label);
        if (At(renamed, root) < 0) {
            At(renamed, root) = static_cast<std::int32_t>(top.size());
            top.push_back(At(top_, root));
            seeded.push_back(At(seeded_, root));
        }
        run.label = At(renamed, root);
    };
    for (Runs& runs : held_)
        for (Run& run : runs) rename(run);
    for (Run& run : last_row_) rename(run);
    parent_.resize(top.size());
    for (std::size_t label = 0; label < parent_.size(); ++label) parent_[label] = static_cast<std::int32_t>(label);
    top_ = std::move(top);
    seeded_ = std::move(seeded);
}
