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
    // Along each row, the same, then in 255ths of the whole.
    double whole = 1;
    for (const int r : box_radii_) whole *= 2.0 * r + 1;
    const std::uint64_t all = static_cast<std::uint64_t>(whole);
    const double scale = 255.0 / (whole * whole);
    const auto pad = static_cast<std::size_t>(radius_);
    std::vector<std::uint64_t> line(width + 2 * pad), sums(width + 2 * pad);
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
        const std::uint32_t* down = columns.data() + row * width;
        std::uint8_t* out = weights + row * width;
        const auto [low, high] = std::minmax_element(down, down + width);
        if (*high == 0 || *low == all) {
            std::fill_n(out, width, *high == 0 ? std::uint8_t{0} : std::uint8_t{255});
            continue;
        }
        std::fill_n(line.begin(), pad, down[0]);
        std::copy_n(down, width, line.begin() + static_cast<std::ptrdiff_t>(pad));
        std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(pad + width), pad, down[width - 1]);
        std::size_t length = width + 2 * pad;
        for (const int r : box_radii_) {
            BoxSums(line.data(), length, r, sums.data());
            length -= 2 * static_cast<std::size_t>(r);
            line.swap(sums);
        }
        for (std::size_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(static_cast<double>(line[x]) * scale + 0.5);
    }
}
