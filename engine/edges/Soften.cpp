#include "engine/edges/Soften.h"

#include "base/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// out[i] = in[i] + ... + in[i + 2r], for each i that has all of them.
void BoxSums(const std::uint64_t* in, std::size_t count, int r, std::uint64_t* out)
{
    const std::size_t span = 2 * static_cast<std::size_t>(r) + 1;
    if (count < span) return;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < span; ++i) sum += in[i];
    out[0] = sum;
    for (std::size_t i = 1; i + span <= count; ++i) {
        sum += in[i + span - 1] - in[i - 1];
        out[i] = sum;
    }
}

// The same down `count` rows of `width` values at once, a whole row at a time.
void VerticalBoxSums(const std::uint32_t* in, std::size_t count, int r, std::size_t width, std::uint32_t* out)
{
    const std::size_t span = 2 * static_cast<std::size_t>(r) + 1;
    if (count < span) return;
    std::fill_n(out, width, 0u);
    for (std::size_t i = 0; i < span; ++i)
        for (std::size_t x = 0; x < width; ++x) out[x] += in[i * width + x];
    for (std::size_t i = 1; i + span <= count; ++i) {
        const std::uint32_t* enters = in + (i + span - 1) * width;
        const std::uint32_t* leaves = in + (i - 1) * width;
        const std::uint32_t* above = out + (i - 1) * width;
        std::uint32_t* sum = out + i * width;
        for (std::size_t x = 0; x < width; ++x) sum[x] = above[x] + enters[x] - leaves[x];
    }
}

}  // namespace

Soften::Soften(std::int32_t width, std::int32_t height, int radius)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), radius_(radius)
{
    if (radius < 0 || radius > max_radius)
        throw Exception("the radius must be 0 to " + std::to_string(max_radius) + " pixels");
    for (int i = 0; i < 3; ++i) box_radii_[static_cast<std::size_t>(i)] = radius / 3 + (i < radius % 3 ? 1 : 0);
}

void Soften::MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& input,
                      std::uint8_t* weights) const
{
    const auto width = static_cast<std::size_t>(width_);
    if (rows <= 0 || width == 0) return;
    // Down the columns: the band and its reach, rows past the border repeating the border's.
    const std::size_t window = static_cast<std::size_t>(rows) + 2 * static_cast<std::size_t>(radius_);
    std::vector<std::uint32_t> columns(window * width), next(window * width);
    for (std::size_t i = 0; i < window; ++i) {
        const auto y = std::clamp<std::int32_t>(first_row - radius_ + static_cast<std::int32_t>(i), 0, height_ - 1);
        const std::uint64_t* bits = input(y);
        std::uint32_t* row = columns.data() + i * width;
        for (std::size_t x = 0; x < width; ++x) row[x] = (bits[x / 64] >> (x % 64)) & 1;
    }
    std::size_t count = window;
    for (const int r : box_radii_) {
        VerticalBoxSums(columns.data(), count, r, width, next.data());
        count -= 2 * static_cast<std::size_t>(r);
        columns.swap(next);
    }
    // Along each row, the same, then in 255ths of the whole; only over the spans whose window
    // holds a column between 0 and full, or both: elsewhere the weight is 0 or 255 as it stands.
    double whole = 1;
    for (const int r : box_radii_) whole *= 2.0 * r + 1;
    const auto all = static_cast<std::uint32_t>(whole);
    const double scale = 255.0 / (whole * whole);
    const auto reach = static_cast<std::ptrdiff_t>(radius_);
    const auto last = static_cast<std::ptrdiff_t>(width) - 1;
    std::vector<std::uint64_t> line(width + 2 * static_cast<std::size_t>(reach)), sums(line.size());
    std::vector<std::ptrdiff_t> mark_before(width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
        const std::uint32_t* down = columns.data() + row * width;
        std::uint8_t* out = weights + row * width;
        // The last column at or before each that is partial or differs from its right neighbour.
        std::ptrdiff_t mark = -reach - 1;
        for (std::ptrdiff_t x = 0; x <= last; ++x) {
            if ((down[x] != 0 && down[x] != all) || (x < last && down[x] != down[x + 1])) mark = x;
            mark_before[static_cast<std::size_t>(x)] = mark;
        }
        std::ptrdiff_t next_mark = last + reach + 1;
        for (std::ptrdiff_t x = last; x >= 0;) {
            if (mark_before[static_cast<std::size_t>(x)] == x) next_mark = x;
            if (x - mark_before[static_cast<std::size_t>(x)] > reach && next_mark - x > reach) {
                out[x] = down[x] == 0 ? 0 : 255;
                --x;
                continue;
            }
            // The span [begin, x] that the blur must reach, right to left.
            std::ptrdiff_t begin = x;
            while (begin > 0 && (begin - 1 - mark_before[static_cast<std::size_t>(begin - 1)] <= reach ||
                                 next_mark - (begin - 1) <= reach)) {
                --begin;
                if (mark_before[static_cast<std::size_t>(begin)] == begin) next_mark = begin;
            }
            std::size_t length = 0;
            for (std::ptrdiff_t i = begin - reach; i <= x + reach; ++i)
                line[length++] = down[std::clamp<std::ptrdiff_t>(i, 0, last)];
            for (const int r : box_radii_) {
                BoxSums(line.data(), length, r, sums.data());
                length -= 2 * static_cast<std::size_t>(r);
                line.swap(sums);
            }
            for (std::ptrdiff_t i = begin; i <= x; ++i)
                out[i] = static_cast<std::uint8_t>(
                    static_cast<double>(line[static_cast<std::size_t>(i - begin)]) * scale + 0.5);
            x = begin - 1;
        }
    }
}
