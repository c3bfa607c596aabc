#include "engine/regions/KeptRegions.h"

#include "base/Sizes.h"
#include "engine/mask/MaskCleanup.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

RangeSelection HardRule(RangeSelection selection)
{
    selection.feather = 0;
    return selection;
}

class OwnColours final : public RowScanner {
public:
    explicit OwnColours(const RangeSelection& selection) : scanner_(selection) {}
    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) override
    {
        scanner_.Weights(source, count, weights);
    }
    void Scan(const TColor32* source, std::size_t count, TColor32* mask, TColor32* picture) override
    {
        scanner_.Scan(source, count, mask, picture);
    }

private:
    SelectionScanner scanner_;
};

// Bit x of the row for each weight above 0. Eight weights at a time: the top bit of each byte
// that is not 0, the eight of them gathered into one byte by a multiply.
void PackWeights(const std::uint8_t* weights, std::int32_t width, std::uint64_t* bits)
{
    static_assert(std::endian::native == std::endian::little, "weight x lands in byte x of the word");
    constexpr std::uint64_t low_sevens = 0x7F7F7F7F7F7F7F7Full, gather = 0x0102040810204080ull;
    for (std::int32_t start = 0; start < width; start += 64) {
        std::uint64_t word = 0;
        const std::int32_t end = std::min(start + 64, width);
        std::int32_t x = start;
        for (; x + 8 <= end; x += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, weights + x, sizeof eight);
            const std::uint64_t tops = (((eight & low_sevens) + low_sevens) | eight) & ~low_sevens;
            word |= ((tops >> 7) * gather >> 56) << (x - start);
        }
        for (; x < end; ++x) word |= std::uint64_t{weights[x] != 0} << (x - start);
        bits[start / 64] = word;
    }
}

}  // namespace

KeptRegions::KeptRegions(std::int32_t width, std::int32_t height, const RangeSelection& selection, FirstLookPlan plan,
                         const RowScannerMaker& scanner)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      feather_(selection.feather),
      ranges_(width_, height_, MaskBits::Unset{})
{
    // Left unset for the first look to write row by row: clearing them here, and copying the
    // ranges into a new region after it, would touch every page of them once more, and the
    // page faults cost more than the labelling itself.
    if (plan.seeded) {
        seeded_ = MaskBits(width_, height_, MaskBits::Unset{});
        seeded_ready_ = true;
    }
    if (plan.cleaned) {
        region_ = MaskBits(width_, height_, MaskBits::Unset{});
        region_started_ = true;
    }
    const auto row = static_cast<std::size_t>(width_);
    const RowScannerMaker make = scanner ? scanner : [](const RangeSelection& rule) {
        return std::unique_ptr<RowScanner>(std::make_unique<OwnColours>(rule));
    };
    for (int part = 0; part < std::max(plan.parts, 1); ++part) {
        auto looker = std::make_unique<Looker>();
        looker->hard = make(HardRule(selection));
        looker->weights.resize(row);
        if (feather_ > 0) {
            looker->soft = make(selection);
            looker->soft_weights.resize(row);
        }
        lookers_.push_back(std::move(looker));
    }
    if (feather_ > 0) edge_ = MaskBits(width_, height_);
}

void KeptRegions::AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, int part)
{
    Looker& looker = *lookers_[static_cast<std::size_t>(part)];
    std::vector<std::uint8_t>& weights = looker.weights;
    std::vector<std::uint8_t>& soft = looker.soft_weights;
    for (std::int32_t row = 0; row < rows; ++row) {
        const TColor32* pixels = source + sizes::offset(row, width_);
        looker.hard->Weights(pixels, weights.size(), weights.data());
        PackWeights(weights.data(), width_, ranges_.Row(first_row + row));
        if (region_started_)
            std::copy_n(ranges_.Row(first_row + row), ranges_.WordsPerRow(), region_.Row(first_row + row));
        if (seeded_ready_) std::fill_n(seeded_.Row(first_row + row), seeded_.WordsPerRow(), 0);
        if (follower_) follower_->AddRow(ranges_.Row(first_row + row), region_);
        if (feather_ == 0) continue;
        // The edge: what a feather weighs yet the hard rule leaves out.
        looker.soft->Weights(pixels, soft.size(), soft.data());
        for (std::size_t x = 0; x < soft.size(); ++x) soft[x] = weights[x] == 0 ? soft[x] : 0;
        PackWeights(soft.data(), width_, edge_.Row(first_row + row));
    }
}

void KeptRegions::FollowSeeds(const std::vector<PixelPoint>& seeds)
{
    region_ = MaskBits(width_, height_, MaskBits::Unset{});  // each row written as it settles
    region_made_ = true;
    follower_ = std::make_unique<SeededRegionsByRows>(width_, height_, seeds);
}

void KeptRegions::StopFollowingSeeds()
{
    settled_rows_ = follower_->SettledRows();
    follower_.reset();
    stopped_following_ = true;
}

void KeptRegions::Settle(bool clean, unsigned threads)
{
    region_made_ = clean;
    if (!clean) return;
    if (!region_started_) region_ = ranges_;
    // Past four threads, each costs about what it saves.
    CleanMask(region_, {std::min(threads, 4u), 128});
}

void KeptRegions::KeepSeeded(const std::vector<PixelPoint>& seeds)
{
    if (stopped_following_) {
        // The settled rows may be in use: only the others are written.
        MaskBits reached(width_, height_);
        FindSeededRegions(ranges_, seeds, reached);
        for (std::int32_t y = settled_rows_; y < height_; ++y)
            std::copy_n(reached.Row(y), reached.WordsPerRow(), region_.Row(y));
        settled_rows_ = height_;
        return;
    }
    if (!seeded_ready_) seeded_ = MaskBits(width_, height_);
    FindSeededRegions(Region(), seeds, seeded_);
    region_ = std::move(seeded_);
    region_made_ = true;
    seeded_ready_ = false;
}

void KeptRegions::ForgetRanges()
{
    if (feather_ == 0 && region_made_ && !follower_) ranges_ = MaskBits();
}

void KeptRegions::GrowSoftEdge()
{
    edge_grown_ = true;
    if (feather_ == 0) return;
    grown_ = Region();
    edge_grower_(grown_, edge_);
    edge_ = MaskBits();  // not needed any more
}

void KeptRegions::MakeReady()
{
    if (!edge_grown_) GrowSoftEdge();
}

void KeptRegions::MakeRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, TColor32* mask,
                           TColor32* picture, int part)
{
    MakeReady();
    if (feather_ == 0) {
        // The bits say all that the hard rule and the clean-up decided: no pixel is weighed
        // again, and the outputs are those of Go wherever the region is what the ranges keep.
        for (std::int32_t row = 0; row < rows; ++row) {
            const std::size_t offset = sizes::offset(row, width_);
            const std::uint64_t* bits = Region().Row(first_row + row);
            UnpackMaskRow(bits, width_, mask + offset);
            ApplyMaskRow(source + offset, bits, width_, picture + offset);
        }
        return;
    }
    Looker& looker = *lookers_[static_cast<std::size_t>(part)];
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::size_t offset = sizes::offset(row, width_);
        const std::int32_t y = first_row + row;
        looker.soft->Weights(source + offset, looker.weights.size(), looker.weights.data());
        SettleRowWeights(Region().Row(y), ranges_.Row(y), grown_.Row(y), width_, looker.weights.data());
        OutputsOfWeights(source + offset, looker.weights.data(), looker.weights.size(), false, mask + offset,
                         picture + offset);
    }
}
