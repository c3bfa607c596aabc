#include "engine/KeptRegions.h"

#include "engine/MaskCleanup.h"

#include <algorithm>

namespace {

RangeSelection HardRule(RangeSelection selection)
{
    selection.feather = 0;
    return selection;
}

// Bit x of the row for each weight above 0.
void PackWeights(const std::uint8_t* weights, std::int32_t width, std::uint64_t* bits)
{
    for (std::int32_t start = 0; start < width; start += 64) {
        std::uint64_t word = 0;
        const std::int32_t end = std::min(start + 64, width);
        for (std::int32_t x = start; x < end; ++x) word |= std::uint64_t{weights[x] != 0} << (x - start);
        bits[start / 64] = word;
    }
}

}  // namespace

KeptRegions::KeptRegions(std::int32_t width, std::int32_t height, const RangeSelection& selection, bool seeded)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      feather_(selection.feather),
      hard_(HardRule(selection)),
      ranges_(width_, height_, MaskBits::Unset{}),
      weights_(static_cast<std::size_t>(width_))
{
    // Left unset for the first look to write row by row: clearing them here, and copying the
    // ranges into a new region after it, would touch every page of them once more, and the
    // page faults cost more than the labelling itself.
    if (seeded) {
        seeded_ = MaskBits(width_, height_, MaskBits::Unset{});
        seeded_ready_ = true;
    }
    if (feather_ == 0) return;
    soft_ = std::make_unique<SelectionScanner>(selection);
    edge_ = MaskBits(width_, height_);
}

void KeptRegions::AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* source)
{
    std::vector<std::uint8_t> soft(feather_ > 0 ? weights_.size() : 0);
    for (std::int32_t row = 0; row < rows; ++row) {
        const TColor32* pixels = source + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
        hard_.Weights(pixels, weights_.size(), weights_.data());
        PackWeights(weights_.data(), width_, ranges_.Row(first_row + row));
        if (seeded_ready_) std::fill_n(seeded_.Row(first_row + row), seeded_.WordsPerRow(), 0);
        if (feather_ == 0) continue;
        // The edge: what a feather weighs yet the hard rule leaves out.
        soft_->Weights(pixels, soft.size(), soft.data());
        for (std::size_t x = 0; x < soft.size(); ++x) soft[x] = weights_[x] == 0 ? soft[x] : 0;
        PackWeights(soft.data(), width_, edge_.Row(first_row + row));
    }
}

void KeptRegions::Settle(bool clean)
{
    region_made_ = clean;
    if (!clean) return;
    region_ = ranges_;
    CleanMask(region_);
}

void KeptRegions::KeepSeeded(const std::vector<PixelPoint>& seeds)
{
    if (!seeded_ready_) seeded_ = MaskBits(width_, height_);
    FindSeededRegions(Region(), seeds, seeded_);
    region_ = std::move(seeded_);
    region_made_ = true;
    seeded_ready_ = false;
}

void KeptRegions::GrowSoftEdge()
{
    edge_grown_ = true;
    if (feather_ == 0) return;
    grown_ = Region();
    GrowIntoEdge(grown_, edge_);
    edge_ = MaskBits();  // not needed any more
}

void KeptRegions::MakeRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, TColor32* mask,
                           TColor32* picture)
{
    if (!edge_grown_) GrowSoftEdge();
    const MaskBits& reached = feather_ > 0 ? grown_ : Region();
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
        const std::int32_t y = first_row + row;
        (soft_ ? *soft_ : hard_).Weights(source + offset, weights_.size(), weights_.data());
        SettleRowWeights(Region().Row(y), ranges_.Row(y), reached.Row(y), width_, weights_.data());
        OutputsOfWeights(source + offset, weights_.data(), weights_.size(), feather_ == 0, mask + offset,
                         picture + offset);
    }
}
