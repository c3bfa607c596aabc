#include "engine/edges/GuidedRefine.h"

#include "base/Errors.h"
#include "base/Sizes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

namespace {

// Cells of s x s pixels; the last column and row of them cut by the border.
struct CellGrid {
    std::int32_t width, height, cell, columns, rows;

    std::int32_t PixelsAcross(std::int32_t c0, std::int32_t c1) const { return std::min(c1 * cell, width) - c0 * cell; }
    std::int32_t PixelsDown(std::int32_t r0, std::int32_t r1) const { return std::min(r1 * cell, height) - r0 * cell; }
};

// One value a cell, for the cells of rows [first_row, first_row + rows) and every column.
template <typename T>
class CellRows {
public:
    CellRows(std::int32_t columns, std::int32_t first_row, std::int32_t rows)
        : columns_(columns), first_row_(first_row), cells_(sizes::pixels(std::max(rows, 0), columns))
    {
    }
    T& operator()(std::int32_t column, std::int32_t row)
    {
        return cells_[sizes::offset(row - first_row_, columns_) + static_cast<std::size_t>(column)];
    }
    const T& operator()(std::int32_t column, std::int32_t row) const
    {
        return cells_[sizes::offset(row - first_row_, columns_) + static_cast<std::size_t>(column)];
    }

private:
    std::int32_t columns_, first_row_;
    std::vector<T> cells_;
};

// Adds the kept pixels of each cell of a mask row to kept[column]; most words hold none.
void AddKeptOfRow(const std::uint64_t* bits, std::int32_t width, std::int32_t cell, std::int32_t* kept)
{
    const std::size_t words = WordsPerMaskRow(width);
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t word = bits[w];
        if (word == 0) continue;
        const auto x0 = static_cast<std::int32_t>(w * 64);
        const std::int32_t x1 = std::min(x0 + 64, width);
        for (std::int32_t cx = x0 / cell; cx * cell < x1; ++cx) {
            const std::int32_t from = std::max(cx * cell, x0) - x0, to = std::min((cx + 1) * cell, x1) - x0;
            const std::uint64_t ones = to - from == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to - from)) - 1;
            kept[cx] += std::popcount((word >> from) & ones);
        }
    }
}

// The kept pixels of the cells of rows [low, high), summed over rectangles: an integral image,
// exact, so that a band's answer does not depend on where the band starts.
class KeptCells {
public:
    enum State : std::int8_t { mixed = -1, none = 0, all = 1 };

    KeptCells(const CellGrid& grid, std::int32_t low, std::int32_t high, const MaskRowSource& mask)
        : grid_(grid), low_(low), high_(high), sums_(sizes::pixels(high - low + 1, grid.columns + 1))
    {
        const auto stride = static_cast<std::size_t>(grid.columns) + 1;
        std::vector<std::int32_t> row_kept(static_cast<std::size_t>(grid.columns));
        for (std::int32_t cy = low; cy < high; ++cy) {
            std::fill(row_kept.begin(), row_kept.end(), 0);
            for (std::int32_t y = cy * grid.cell; y < std::min((cy + 1) * grid.cell, grid.height); ++y) {
                AddKeptOfRow(mask(y), grid.width, grid.cell, row_kept.data());
            }
            const std::size_t at = sizes::offset(cy - low + 1, grid.columns + 1);
            for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
                const auto c = static_cast<std::size_t>(cx);
                sums_[at + c + 1] = row_kept[c] + sums_[at + c] + sums_[at + c + 1 - stride] - sums_[at + c - stride];
            }
        }
    }

    // Of the pixels in the cells within `radius` of (column, row), in the grid and in [low, high).
    State Within(std::int32_t column, std::int32_t row, int radius) const
    {
        const std::int32_t c0 = std::max(column - radius, 0), c1 = std::min(column + radius + 1, grid_.columns);
        const std::int32_t r0 = std::max(row - radius, low_), r1 = std::min(row + radius + 1, high_);
        const std::int32_t kept = Sum(c1, r1) - Sum(c0, r1) - Sum(c1, r0) + Sum(c0, r0);
        if (kept == 0) return none;
        return kept == grid_.PixelsAcross(c0, c1) * grid_.PixelsDown(r0, r1) ? all : mixed;
    }
    // Of the one cell.
    std::int32_t Kept(std::int32_t column, std::int32_t row) const
    {
        return Sum(column + 1, row + 1) - Sum(column, row + 1) - Sum(column + 1, row) + Sum(column, row);
    }

private:
    std::int32_t Sum(std::int32_t column, std::int32_t row) const
    {
        return sums_[sizes::offset(row - low_, grid_.columns + 1) + static_cast<std::size_t>(column)];
    }

    CellGrid grid_;
    std::int32_t low_, high_;
    std::vector<std::int32_t> sums_;
};

// A cell's mean colour (0..1) and mask; a fit's slope (red, green, blue, in levels) and offset.
using Means = std::array<float, 4>;
using Fit = std::array<float, 4>;

// A window's means of the colours, the mask and the products the fit needs.
enum Moment { red, green, blue, mask, rr, rg, rb, gg, gb, bb, rm, gm, bm, moments };
using Moments = std::array<double, moments>;

Moments WindowMoments(const CellRows<Means>& means, const CellGrid& grid, std::int32_t column, std::int32_t row,
                      int radius)
{
    const std::int32_t c0 = std::max(column - radius, 0), c1 = std::min(column + radius + 1, grid.columns);
    const std::int32_t r0 = std::max(row - radius, 0), r1 = std::min(row + radius + 1, grid.rows);
    Moments sum{};
    for (std::int32_t cy = r0; cy < r1; ++cy)
        for (std::int32_t cx = c0; cx < c1; ++cx) {
            const Means& cell = means(cx, cy);
            const double r = cell[0], g = cell[1], b = cell[2], m = cell[3];
            const Moments terms{r, g, b, m, r * r, r * g, r * b, g * g, g * b, b * b, r * m, g * m, b * m};
            for (std::size_t i = 0; i < moments; ++i) sum[i] += terms[i];
        }
    const double count = static_cast<double>(c1 - c0) * static_cast<double>(r1 - r0);
    for (double& value : sum) value /= count;
    return sum;
}

// The fit over a window, from its means: slope a (red, green, blue) and offset b.
Fit FitOf(const Moments& mean, double epsilon)
{
    const double srr = mean[rr] - mean[red] * mean[red] + epsilon, srg = mean[rg] - mean[red] * mean[green];
    const double srb = mean[rb] - mean[red] * mean[blue], sgg = mean[gg] - mean[green] * mean[green] + epsilon;
    const double sgb = mean[gb] - mean[green] * mean[blue], sbb = mean[bb] - mean[blue] * mean[blue] + epsilon;
    const double cr = mean[rm] - mean[red] * mean[mask], cg = mean[gm] - mean[green] * mean[mask];
    const double cb = mean[bm] - mean[blue] * mean[mask];
    // The symmetric 3 x 3 system by its cofactors; epsilon keeps it well away from singular.
    const double i00 = sgg * sbb - sgb * sgb, i01 = srb * sgb - srg * sbb, i02 = srg * sgb - srb * sgg;
    const double i11 = srr * sbb - srb * srb, i12 = srg * srb - srr * sgb, i22 = srr * sgg - srg * srg;
    const double determinant = srr * i00 + srg * i01 + srb * i02;
    const double ar = (i00 * cr + i01 * cg + i02 * cb) / determinant;
    const double ag = (i01 * cr + i11 * cg + i12 * cb) / determinant;
    const double ab = (i02 * cr + i12 * cg + i22 * cb) / determinant;
    const double offset = mean[mask] - ar * mean[red] - ag * mean[green] - ab * mean[blue];
    return {static_cast<float>(ar / 255), static_cast<float>(ag / 255), static_cast<float>(ab / 255),
            static_cast<float>(offset)};
}

// The mean of the fits within `radius` of a cell, of the cells in the grid.
Fit MeanFit(const CellRows<Fit>& fits, const CellGrid& grid, std::int32_t column, std::int32_t row, int radius)
{
    const std::int32_t c0 = std::max(column - radius, 0), c1 = std::min(column + radius + 1, grid.columns);
    const std::int32_t r0 = std::max(row - radius, 0), r1 = std::min(row + radius + 1, grid.rows);
    std::array<double, 4> sum{};
    for (std::int32_t cy = r0; cy < r1; ++cy)
        for (std::int32_t cx = c0; cx < c1; ++cx)
            for (std::size_t k = 0; k < 4; ++k) sum[k] += static_cast<double>(fits(cx, cy)[k]);
    const double count = static_cast<double>(c1 - c0) * static_cast<double>(r1 - r0);
    return {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count), static_cast<float>(sum[2] / count),
            static_cast<float>(sum[3] / count)};
}

// The fit as a weight. Its last few hundredths at either end are the photo's grain and texture
// leaking through the slope, far more often than a true faint strand: they go to 0 and 255.
std::uint8_t WeightOfFit(double fit)
{
    constexpr double margin = 0.06;
    const double stretched = (fit - margin) / (1 - 2 * margin);
    return static_cast<std::uint8_t>(std::clamp(stretched, 0.0, 1.0) * 255.0 + 0.5);
}

}  // namespace

GuidedRefine::GuidedRefine(std::int32_t width, std::int32_t height, int radius, double epsilon)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), epsilon_(epsilon)
{
    if (radius < 1 || radius > max_radius)
        throw Exception("the radius must be 1 to " + std::to_string(max_radius) + " pixels");
    // Cells of half the radius a side keep about two cells to the window's radius: enough for the
    // fit to follow the edge, as the full-resolution colour brings back the detail.
    cell_ = std::max(1, radius / 2);
    cell_radius_ = (radius + cell_ - 1) / cell_;
    settle_cells_ = 2 * cell_radius_ + 1;
}

int GuidedRefine::DefaultRadius(std::int32_t width, std::int32_t height)
{
    return std::max(4, (std::max(width, height) + 375) / 750);
}

void GuidedRefine::MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& mask_rows,
                            const PhotoRowSource& photo_rows, std::uint8_t* weights) const
{
    if (rows <= 0 || width_ == 0) return;
    const CellGrid grid{width_, height_, cell_, (width_ + cell_ - 1) / cell_, (height_ + cell_ - 1) / cell_};
    const std::int32_t top = first_row / cell_, bottom = (first_row + rows - 1) / cell_ + 1;  // the band's cells
    const std::int32_t low = std::max(top - settle_cells_, 0), high = std::min(bottom + settle_cells_, grid.rows);
    const KeptCells kept(grid, low, high, mask_rows);

    // Where every pixel a fit would look at is kept, or none is, the weight is known without it:
    // the colours are read only near the edge, and the fits made only there.
    const int colour_reach = 2 * cell_radius_ + 1 + settle_cells_, fit_reach = cell_radius_ + 1 + settle_cells_;
    CellRows<Means> means(grid.columns, low, high - low);
    std::vector<std::array<std::uint32_t, 3>> sums(static_cast<std::size_t>(grid.columns));
    std::vector<std::uint8_t> wanted(static_cast<std::size_t>(grid.columns));
    for (std::int32_t cy = low; cy < high; ++cy) {
        bool any = false;
        for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
            const bool near = kept.Within(cx, cy, colour_reach) == KeptCells::mixed;
            wanted[static_cast<std::size_t>(cx)] = near;
            any = any || near;
        }
        if (!any) continue;
        std::fill(sums.begin(), sums.end(), std::array<std::uint32_t, 3>{});
        for (std::int32_t y = cy * cell_; y < std::min((cy + 1) * cell_, height_); ++y) {
            const TColor32* colours = photo_rows(y);
            for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
                if (!wanted[static_cast<std::size_t>(cx)]) continue;
                auto& sum = sums[static_cast<std::size_t>(cx)];
                for (std::int32_t x = cx * cell_; x < std::min((cx + 1) * cell_, width_); ++x) {
                    sum[0] += (colours[x] >> 16) & 0xFF;
                    sum[1] += (colours[x] >> 8) & 0xFF;
                    sum[2] += colours[x] & 0xFF;
                }
            }
        }
        const std::int32_t down = grid.PixelsDown(cy, cy + 1);
        for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
            if (!wanted[static_cast<std::size_t>(cx)]) continue;
            const auto& sum = sums[static_cast<std::size_t>(cx)];
            const double count = grid.PixelsAcross(cx, cx + 1) * down, level = 255.0 * count;
            means(cx, cy) = {static_cast<float>(sum[0] / level), static_cast<float>(sum[1] / level),
                             static_cast<float>(sum[2] / level), static_cast<float>(kept.Kept(cx, cy) / count)};
        }
    }
    // The fit of each window whose mean a cell next to the band's needs, then their means.
    const std::int32_t fit_low = std::max(top - 1 - cell_radius_, low);
    const std::int32_t fit_high = std::min(bottom + 1 + cell_radius_, high);
    CellRows<Fit> fits(grid.columns, fit_low, fit_high - fit_low);
    for (std::int32_t cy = fit_low; cy < fit_high; ++cy)
        for (std::int32_t cx = 0; cx < grid.columns; ++cx)
            if (kept.Within(cx, cy, fit_reach) == KeptCells::mixed)
                fits(cx, cy) = FitOf(WindowMoments(means, grid, cx, cy, cell_radius_), epsilon_);
    const std::int32_t near_low = std::max(top - 1, 0), near_high = std::min(bottom + 1, grid.rows);
    CellRows<Fit> fitted(grid.columns, near_low, near_high - near_low);
    for (std::int32_t cy = near_low; cy < near_high; ++cy)
        for (std::int32_t cx = 0; cx < grid.columns; ++cx)
            if (kept.Within(cx, cy, 1 + settle_cells_) == KeptCells::mixed)
                fitted(cx, cy) = MeanFit(fits, grid, cx, cy, cell_radius_);

    // Each pixel: 0 or 255 where all that the filter looks at agrees, else the fit between the
    // cells around it, applied to its own colour.
    std::vector<KeptCells::State> settled(static_cast<std::size_t>(grid.columns));
    std::vector<std::array<double, 4>> row_fits(static_cast<std::size_t>(grid.columns));
    bool row_mixed = false;
    const double step = 1.0 / cell_;
    for (std::int32_t y = first_row; y < first_row + rows; ++y) {
        const std::int32_t cy = y / cell_;
        if (y == first_row || y % cell_ == 0) {
            row_mixed = false;
            for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
                settled[static_cast<std::size_t>(cx)] = kept.Within(cx, cy, settle_cells_);
                row_mixed = row_mixed || settled[static_cast<std::size_t>(cx)] == KeptCells::mixed;
            }
        }
        std::uint8_t* out = weights + sizes::offset(y - first_row, width_);
        if (row_mixed) {
            // The fits between the two rows of cells around the row.
            const double v = std::clamp((y + 0.5) * step - 0.5, 0.0, grid.rows - 1.0);
            const auto v0 = static_cast<std::int32_t>(v);
            const std::int32_t v1 = std::min(v0 + 1, grid.rows - 1);
            const double fv = v - v0;
            for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
                const Fit& upper = fitted(cx, v0);
                const Fit& lower = fitted(cx, v1);
                auto& fit = row_fits[static_cast<std::size_t>(cx)];
                for (std::size_t k = 0; k < 4; ++k)
                    fit[k] = static_cast<double>(upper[k]) * (1 - fv) + static_cast<double>(lower[k]) * fv;
            }
        }
        const TColor32* colours = row_mixed ? photo_rows(y) : nullptr;
        for (std::int32_t cx = 0; cx < grid.columns; ++cx) {
            const KeptCells::State state = settled[static_cast<std::size_t>(cx)];
            const std::int32_t start = cx * cell_, end = std::min(start + cell_, width_);
            if (state != KeptCells::mixed) {
                std::fill(out + start, out + end, state == KeptCells::all ? std::uint8_t{255} : std::uint8_t{0});
                continue;
            }
            for (std::int32_t x = start; x < end; ++x) {
                const double u = std::clamp((x + 0.5) * step - 0.5, 0.0, grid.columns - 1.0);
                const auto u0 = static_cast<std::int32_t>(u);
                const double fu = u - u0;
                const auto& left = row_fits[static_cast<std::size_t>(u0)];
                const auto& right = row_fits[static_cast<std::size_t>(std::min(u0 + 1, grid.columns - 1))];
                const auto at = [&](std::size_t k) { return left[k] + (right[k] - left[k]) * fu; };
                const TColor32 c = colours[x];
                out[x] =
                    WeightOfFit(at(0) * ((c >> 16) & 0xFF) + at(1) * ((c >> 8) & 0xFF) + at(2) * (c & 0xFF) + at(3));
            }
        }
    }
}
