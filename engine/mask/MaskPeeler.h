// The clean-up's peeling (MaskCleanup.h): neighbour counts for 64 pixels at once, the two rules,
// and the peeler that settles a run of rows word by word. For MaskCleanup.cpp alone.
#pragma once

#include "engine/mask/MaskBits.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mask_peeling {

// Neighbour counts for 64 pixels at once, in bit planes: each column of three pixels is summed
// first (ones and twos), then the three columns round each pixel.
struct Column {
    std::uint64_t ones, twos;
};

inline Column Pair(std::uint64_t a, std::uint64_t b)
{
    return {a ^ b, a & b};
}

// A pair's sum plus one more bit: at most 3, so the twos never carry.
inline Column Plus(Column pair, std::uint64_t bit)
{
    return {pair.ones ^ bit, pair.twos | (pair.ones & bit)};
}

// Where the 3 x 3 block round each pixel, the pixel itself included, holds at least 4 and at
// least 5 white pixels: for a white pixel, at least 3 white neighbours; for a black one, at
// least 5.
struct Blocks {
    std::uint64_t at_least_4, at_least_5;
};

inline Blocks Count(Column left, Column middle, Column right)
{
    const std::uint64_t ones = left.ones ^ middle.ones ^ right.ones;
    const std::uint64_t carry = (left.ones & middle.ones) | (right.ones & (left.ones ^ middle.ones));
    // The block holds ones + 2 t, t being how many of these four are set: two pairs, each
    // counted as a sum of 0, 1 (p, q) or 2 (p2, q2).
    const std::uint64_t p = left.twos ^ middle.twos, p2 = left.twos & middle.twos;
    const std::uint64_t q = right.twos ^ carry, q2 = right.twos & carry;
    const std::uint64_t t_at_least_2 = p2 | q2 | (p & q);
    const std::uint64_t t_at_least_3 = (p2 & (q | q2)) | (q2 & p);
    return {t_at_least_2, t_at_least_3 | (t_at_least_2 & ones)};
}

// A white pixel goes when it has fewer than 3 white neighbours.
struct Removal {
    static std::uint64_t Flips(std::uint64_t here, const Blocks& blocks) { return here & ~blocks.at_least_4; }
    // Nothing white, or every pixel with all of its neighbours in this word white.
    static bool Quiet(std::uint64_t above, std::uint64_t here, std::uint64_t below, std::uint64_t)
    {
        return here == 0 || (above & here & below) == ~std::uint64_t{0};
    }
};

// A black pixel fills when it has more than 4 white neighbours.
struct Filling {
    static std::uint64_t Flips(std::uint64_t here, const Blocks& blocks) { return ~here & blocks.at_least_5; }
    // Nothing black inside, or at most the 3 neighbours in the next word white.
    static bool Quiet(std::uint64_t above, std::uint64_t here, std::uint64_t below, std::uint64_t interior)
    {
        return (~here & interior) == 0 || (above | here | below) == 0;
    }
};

// One flag for each word of a mask, row after row.
class WordFlags {
public:
    explicit WordFlags(std::size_t words) : bits_((words + 63) / 64, 0) {}

    // Sets the flag; false when it was set already.
    bool Set(std::size_t i)
    {
        std::uint64_t& word = bits_[i / 64];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    void Clear(std::size_t i) { bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }

    // Calls f(i) for each flag set, in order.
    template <class F>
    void ForEach(F f) const
    {
        for (std::size_t k = 0; k < bits_.size(); ++k)
            for (std::uint64_t word = bits_[k]; word != 0; word &= word - 1)
                f(k * 64 + static_cast<std::size_t>(std::countr_zero(word)));
    }

private:
    std::vector<std::uint64_t> bits_;
};

// For each word of a row, the bits of its interior pixels: 1 <= x <= width - 2.
inline std::vector<std::uint64_t> InteriorBits(std::int32_t width, std::size_t words)
{
    std::vector<std::uint64_t> bits(words, 0);
    for (std::int32_t x = 1; x + 1 < width; ++x) bits[static_cast<std::size_t>(x / 64)] |= std::uint64_t{1} << (x % 64);
    return bits;
}

// Flips the pixels that the rule picks until it picks none, in rows [first, end), the rows
// round them counting as they are. One sweep settles each word in turn, top to bottom; a word
// settles by flipping its own pixels again and again, with its neighbours as they are, until
// none qualifies. A flip can make pixels of the words round it qualify; those that the sweep
// has passed go on a work list, which is emptied after each row. A pixel of the peeled kind
// only ever gains reasons to flip, so the result is the one that the plain sweeps reach. Each
// flip is reported to `on_flip` (row, word, bits) at once.
template <class Rule, class OnFlip>
class Peeler {
public:
    Peeler(MaskBits& mask, OnFlip on_flip, std::int32_t first, std::int32_t end)
        : mask_(mask),
          on_flip_(on_flip),
          words_(mask.WordsPerRow()),
          interior_(InteriorBits(mask.Width(), words_)),
          queued_(words_ * static_cast<std::size_t>(std::max(end - first, 0))),
          first_(first),
          end_(end)
    {
    }

    void Run()
    {
        if (mask_.Width() < 3) return;
        for (std::int32_t y = first_; y < end_; ++y) {
            for (std::size_t w = 0; w < words_; ++w) {
                const std::uint64_t flipped = Settle(y, w);
                if (flipped != 0) QueuePassedNeighbours({y, w}, flipped, {y, w});
            }
            Drain({y, words_});
        }
    }

    // Where every row but `rows` is settled: settles those, and whatever their flips reach.
    void Reach(const std::vector<std::int32_t>& rows)
    {
        if (mask_.Width() < 3) return;
        const WordAt everywhere{end_, 0};
        for (const std::int32_t y : rows)
            for (std::size_t w = 0; w < words_; ++w) Queue({y, w}, everywhere);
        Drain(everywhere);
    }

private:
    struct WordAt {
        std::int32_t y;
        std::size_t w;
    };
    struct Edges {
        std::uint64_t left, right;
    };

    std::size_t Index(const WordAt& at) const { return static_cast<std::size_t>(at.y - first_) * words_ + at.w; }

    // Settles the words on the work list, and those that their flips reach, before `cursor`.
    void Drain(const WordAt& cursor)
    {
        while (!work_.empty()) {
            const WordAt at = work_.back();
            work_.pop_back();
            queued_.Clear(Index(at));
            const std::uint64_t flipped = Settle(at.y, at.w);
            if (flipped != 0) QueuePassedNeighbours(at, flipped, cursor);
        }
    }

    // Settles word w of row y (an interior row); returns the bits that flipped.
    std::uint64_t Settle(std::int32_t y, std::size_t w)
    {
        const std::uint64_t* above = mask_.Row(y - 1);
        std::uint64_t* here = mask_.Row(y);
        const std::uint64_t* below = mask_.Row(y + 1);
        const std::uint64_t start = here[w];
        const std::uint64_t interior = interior_[w];
        if (Rule::Quiet(above[w], start, below[w], interior)) return 0;

        // The pixels left of bit 0 and right of bit 63, from the words before and after.
        const auto edges = [&](const std::uint64_t* row) {
            return Edges{w > 0 ? row[w - 1] >> 63 : 0, w + 1 < words_ ? row[w + 1] << 63 : 0};
        };
        const Edges up = edges(above), level = edges(here), down = edges(below);
        const Column outer_left = Pair(above[w] << 1 | up.left, below[w] << 1 | down.left);
        const Column outer_middle = Pair(above[w], below[w]);
        const Column outer_right = Pair(above[w] >> 1 | up.right, below[w] >> 1 | down.right);
        std::uint64_t x = start;
        for (;;) {
            const Blocks blocks = Count(Plus(outer_left, x << 1 | level.left), Plus(outer_middle, x),
                                        Plus(outer_right, x >> 1 | level.right));
            const std::uint64_t flips = Rule::Flips(x, blocks) & interior;
            if (flips == 0) break;
            x ^= flips;
        }
        here[w] = x;
        if (x != start) on_flip_(y, w, x ^ start);
        return x ^ start;
    }

    // Queues the words round a flip that the sweep has passed: rows above `cursor`, and in its
    // row the words before it.
    void QueuePassedNeighbours(const WordAt& at, std::uint64_t flipped, const WordAt& cursor)
    {
        const bool left = (flipped & 1) != 0 && at.w > 0;
        const bool right = (flipped >> 63) != 0 && at.w + 1 < words_;
        for (std::int32_t y = at.y - 1; y <= at.y + 1; ++y) {
            if (y < first_ || y >= end_) continue;
            if (y != at.y) Queue({y, at.w}, cursor);
            if (left) Queue({y, at.w - 1}, cursor);
            if (right) Queue({y, at.w + 1}, cursor);
        }
    }

    void Queue(const WordAt& at, const WordAt& cursor)
    {
        const bool passed = at.y < cursor.y || (at.y == cursor.y && at.w < cursor.w);
        if (passed && queued_.Set(Index(at))) work_.push_back(at);
    }

    MaskBits& mask_;
    OnFlip on_flip_;
    const std::size_t words_;
    const std::vector<std::uint64_t> interior_;
    WordFlags queued_;
    std::vector<WordAt> work_;
    const std::int32_t first_, end_;
};

}  // namespace mask_peeling
