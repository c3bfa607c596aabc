#include "engine/edges/DistanceMorph.h"

#include "base/Errors.h"
#include "base/Sizes.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// For each vertical distance g up to n, the largest h with h^2 + g^2 <= n^2; -1 past n, where
// a column reaches no pixel of the row.
std::vector<std::int32_t> DiscHalfWidths(int n)
{
    std::vector<std::int32_t> half(static_cast<std::size_t>(n) + 2, -1);
    std::int64_t h = n;
    for (std::int64_t g = 0; g <= n; ++g) {
        while (h * h + g * g > std::int64_t{n} * n) --h;
        half[static_cast<std::size_t>(g)] = static_cast<std::int32_t>(h);
    }
    return half;
}

// The bits of word w that lie inside a row of `width` pixels.
std::uint64_t InsideBits(std::int32_t width, std::size_t w)
{
    const std::int64_t left = std::int64_t{width} - static_cast<std::int64_t>(w) * 64;
    return left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
}

// Each column's distance to the nearest pixel set, counted along one direction, capped.
void StepDistances(std::uint64_t word, std::uint16_t cap, std::uint16_t* run, int lanes)
{
    if (word == ~std::uint64_t{0} && lanes == 64) {
        std::fill_n(run, 64, std::uint16_t{0});
        return;
    }
    if (word == 0) {  // the common case away from the edge, in one plain loop the compiler widens
        for (int b = 0; b < 64; ++b) run[b] = static_cast<std::uint16_t>(std::min<int>(run[b] + 1, cap));
        return;
    }
    for (int b = 0; b < lanes; ++b) {
        const auto next = static_cast<std::uint16_t>(std::min<int>(run[b] + 1, cap));
        run[b] = (word >> b) & 1 ? std::uint16_t{0} : next;
    }
}

}  // namespace

DistanceMorph::DistanceMorph(std::int32_t width, std::int32_t height, Direction direction, int distance)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), direction_(direction), distance_(distance)
{
    if (distance < 0 || distance > max_distance)
        throw Exception("the distance must be 0 to " + std::to_string(max_distance) + " pixels");
}

void DistanceMorph::MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& input,
                             std::uint64_t* out) const
{
    const std::size_t words = WordsPerMaskRow(width_);
    const auto width = static_cast<std::size_t>(width_);
    const bool shrink = direction_ == Direction::shrink;
    if (rows <= 0 || width == 0) return;
    if (distance_ == 0) {
        for (std::int32_t row = 0; row < rows; ++row)
            std::copy_n(input(first_row + row), words, out + static_cast<std::size_t>(row) * words);
        return;
    }
    // Shrinking is growing what is not kept, inside the image, and keeping the rest.
    const auto source = [&](const std::uint64_t* row, std::size_t w) {
        return shrink ? ~row[w] & InsideBits(width_, w) : row[w];
    };
    const auto cap = static_cast<std::uint16_t>(distance_ + 1);
    const RowSpan span = RowsRead(first_row, rows, distance_, height_);
    std::vector<std::uint16_t> nearest(sizes::pixels(rows, width_));
    std::vector<std::uint16_t> run(words * 64);
    const auto step_row = [&](std::int32_t y) {
        const std::uint64_t* row = input(y);
        for (std::size_t w = 0; w < words; ++w)
            StepDistances(source(row, w), cap, run.data() + w * 64,
                          static_cast<int>(std::min<std::size_t>(64, width - w * 64)));
    };
    // Down, then up: the nearest pixel above and below each column, within the reach.
    std::fill(run.begin(), run.end(), cap);
    for (std::int32_t y = span.first; y < first_row + rows; ++y) {
        step_row(y);
        if (y >= first_row)
            std::copy_n(run.begin(), width,
                        nearest.begin() + static_cast<std::ptrdiff_t>(sizes::offset(y - first_row, width_)));
    }
    std::fill(run.begin(), run.end(), cap);
    for (std::int32_t y = span.last - 1; y >= first_row; --y) {
        step_row(y);
        if (y >= first_row + rows) continue;
        std::uint16_t* below = nearest.data() + sizes::offset(y - first_row, width_);
        for (std::size_t x = 0; x < width; ++x) below[x] = std::min(below[x], run[x]);
    }
    // Along each row: column c covers [c - h, c + h], h its disc's half width at its distance.
    // Pixel x is covered from the left when the farthest right end of the columns up to x
    // reaches it, from the right likewise.
    const std::vector<std::int32_t> half = DiscHalfWidths(distance_);
    std::vector<std::int32_t> reach(words * 64, -1);
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::uint16_t* vertical = nearest.data() + static_cast<std::size_t>(row) * width;
        for (std::size_t x = 0; x < width; ++x) reach[x] = half[vertical[x]];
        std::uint64_t* bits = out + static_cast<std::size_t>(row) * words;
        std::int64_t right_end = INT_MIN;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t word = 0;
            for (int b = 0; b < 64; ++b) {
                const auto x = static_cast<std::int64_t>(w * 64) + b;
                right_end = std::max<std::int64_t>(right_end, x + reach[static_cast<std::size_t>(x)]);
                word |= std::uint64_t{right_end >= x} << b;
            }
            bits[w] = word;
        }
        std::int64_t left_end = INT_MAX;
        for (std::size_t w = words; w-- > 0;) {
            std::uint64_t word = 0;
            for (int b = 63; b >= 0; --b) {
                const auto x = static_cast<std::int64_t>(w * 64) + b;
                left_end = std::min<std::int64_t>(left_end, x - reach[static_cast<std::size_t>(x)]);
                word |= std::uint64_t{left_end <= x} << b;
            }
            bits[w] = ((shrink ? ~(bits[w] | word) : bits[w] | word)) & InsideBits(width_, w);
        }
    }
}
