#include "engine/regions/ConnectedRegions.h"

#include "base/Sizes.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// The rows of a mask's bits, as the work sees them.
struct BitRows {
    const std::uint64_t* words = nullptr;
    std::size_t words_per_row = 0;
    std::int32_t width = 0, height = 0;

    const std::uint64_t* Row(std::int32_t y) const { return words + static_cast<std::size_t>(y) * words_per_row; }
};

BitRows RowsOf(const MaskBits& mask)
{
    return {mask.Height() > 0 ? mask.Row(0) : nullptr, mask.WordsPerRow(), mask.Width(), mask.Height()};
}

struct Run {
    std::int32_t y, first, last;
};

constexpr std::uint64_t all_bits = ~std::uint64_t{0};

// Bits from bit `from` up to bit `to` of a word, both included.
std::uint64_t BitsBetween(int from, int to)
{
    return (all_bits << from) & (all_bits >> (63 - to));
}

// Grows the reached pixels through the allowed ones: every allowed pixel joined to a reached
// one through allowed pixels becomes reached. Only the free pixels (allowed, not yet reached)
// are looked at.
class Grower {
public:
    Grower(const MaskBits& allowed, MaskBits& reached)
        : allowed_(RowsOf(allowed)),
          reached_(reached),
          limit_(RunListLimit(sizes::pixels(allowed.Height(), allowed.Width())))
    {
    }

    // Reaches the free run of row y that holds the free pixel x, and lists it to be looked
    // round, or leaves that to the next sweep when the list is full. Gives the run's last pixel.
    std::int32_t Take(std::int32_t y, std::int32_t x)
    {
        const std::int32_t first = RunFirst(y, x), last = RunLast(y, x);
        SetRowBits(reached_.Row(y), first, last);
        if (list_.size() < limit_)
            list_.push_back({y, first, last});
        else
            dropped_ = true;
        return last;
    }

    // Takes the runs that a pixel of the listed runs, or of the runs a sweep finds, touches,
    // until no run is left to look round.
    void Finish(bool sweep_first)
    {
        dropped_ = sweep_first;
        do {
            if (dropped_) {
                dropped_ = false;
                Sweep();
            }
            while (!list_.empty()) {
                const Run run = list_.back();
                list_.pop_back();
                const std::int32_t first = std::max(run.first - 1, 0), last = std::min(run.last + 1, width() - 1);
                if (run.y > 0) TakeRunsMeeting(run.y - 1, first, last);
                if (run.y + 1 < height()) TakeRunsMeeting(run.y + 1, first, last);
            }
        } while (dropped_);
    }

    bool Free(std::int32_t x, std::int32_t y) const { return (FreeWord(y, x / 64) >> (x % 64)) & 1; }

private:
    std::int32_t width() const { return allowed_.width; }
    std::int32_t height() const { return allowed_.height; }
    std::int32_t words() const { return static_cast<std::int32_t>(allowed_.words_per_row); }

    std::uint64_t FreeWord(std::int32_t y, std::int32_t w) const
    {
        return allowed_.Row(y)[w] & ~std::as_const(reached_).Row(y)[w];
    }

    std::int32_t RunLast(std::int32_t y, std::int32_t x) const
    {
        std::int32_t w = x / 64;
        const std::uint64_t ends = ~(FreeWord(y, w) >> (x % 64)) & (all_bits >> (x % 64));
        if (ends) return x + std::countr_zero(ends) - 1;  // within this word
        while (++w < words() && FreeWord(y, w) == all_bits) {
        }
        return w == words() ? width() - 1 : w * 64 + std::countr_one(FreeWord(y, w)) - 1;
    }

    std::int32_t RunFirst(std::int32_t y, std::int32_t x) const
    {
        std::int32_t w = x / 64;
        const std::uint64_t starts = ~(FreeWord(y, w) << (63 - x % 64)) & (all_bits << (63 - x % 64));
        if (starts) return x - std::countl_zero(starts) + 1;  // within this word
        while (--w >= 0 && FreeWord(y, w) == all_bits) {
        }
        return w < 0 ? 0 : w * 64 + 64 - std::countl_one(FreeWord(y, w));
    }

    void TakeRunsMeeting(std::int32_t y, std::int32_t first, std::int32_t last)
    {
        for (std::int32_t w = first / 64; w <= last / 64; ++w) {
            const std::uint64_t span = BitsBetween(w == first / 64 ? first % 64 : 0, w == last / 64 ? last % 64 : 63);
            for (std::uint64_t free = FreeWord(y, w) & span; free != 0; free = FreeWord(y, w) & span)
                Take(y, w * 64 + std::countr_zero(free));
        }
    }

    // The reached bits of a row spread one pixel left and right.
    std::uint64_t Spread(std::int32_t y, std::int32_t w) const
    {
        const std::uint64_t* row = std::as_const(reached_).Row(y);
        const std::uint64_t here = row[w];
        const std::uint64_t left = w > 0 ? row[w - 1] >> 63 : 0, right = w + 1 < words() ? row[w + 1] << 63 : 0;
        return here | here << 1 | left | here >> 1 | right;
    }

    // Takes every free pixel beside a reached one, over the whole mask.
    void Sweep()
    {
        for (std::int32_t y = 0; y < height(); ++y)
            for (std::int32_t w = 0; w < words(); ++w) {
                const auto beside = [&] {
                    std::uint64_t near = Spread(y, w);
                    if (y > 0) near |= Spread(y - 1, w);
                    if (y + 1 < height()) near |= Spread(y + 1, w);
                    return near & FreeWord(y, w);
                };
                for (std::uint64_t found = beside(); found != 0; found = beside())
                    Take(y, w * 64 + std::countr_zero(found));
            }
    }

    BitRows allowed_;
    MaskBits& reached_;
    std::size_t limit_;
    std::vector<Run> list_;
    bool dropped_ = false;
};

}  // namespace

std::size_t RunListLimit(std::size_t pixels)
{
    return std::max<std::size_t>(pixels / 64, 4096);
}

void KeepSeededRegions(MaskBits& mask, const std::vector<PixelPoint>& seeds)
{
    MaskBits reached(mask.Width(), mask.Height());
    FindSeededRegions(mask, seeds, reached);
    mask = std::move(reached);
}

void FindSeededRegions(const MaskBits& mask, const std::vector<PixelPoint>& seeds, MaskBits& reached)
{
    Grower grower(mask, reached);
    for (const PixelPoint& seed : seeds) {
        const bool inside = seed.x >= 0 && seed.y >= 0 && seed.x < mask.Width() && seed.y < mask.Height();
        if (inside && grower.Free(seed.x, seed.y)) grower.Take(seed.y, seed.x);
    }
    grower.Finish(false);
}

void GrowIntoEdge(MaskBits& region, const MaskBits& edge)
{
    // The free pixels are those of the edge that the region does not hold yet.
    Grower grower(edge, region);
    grower.Finish(true);
}

void SettleRowWeights(const std::uint64_t* region, const std::uint64_t* hard, const std::uint64_t* grown,
                      std::int32_t width, std::uint8_t* weights)
{
    for (std::int32_t x = 0; x < width; ++x) {
        const auto bit = [x](const std::uint64_t* row) { return (row[x / 64] >> (x % 64)) & 1; };
        if (bit(region))
            weights[x] = bit(hard) ? weights[x] : 255;
        else if (!bit(grown))
            weights[x] = 0;
    }
}
