#include "engine/edges/GuidedRefine.h"

#include "base/Errors.h"
#include "base/Sizes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Sums over rectangles of a grid of cells of rows [first_row, first_row + rows), each cell
// holding K values: an integral image, with the cells given row by row.
template <std::size_t K>
class CellSums {
public:
    using Values = std::array<double, K>;

    CellSums(std::int32_t columns, std::int32_t first_row, std::int32_t rows)
        : columns_(columns),
          first_row_(first_row),
          sums_((static_cast<std::size_t>(rows) + 1) * (static_cast<std::size_t>(columns) + 1))
    {
    }

    // Cell (column, row) gets `values`; the cells come in order, each row left to right.
    void Add(std::int32_t column, std::int32_t row, const Values& values)
    {
        const std::size_t at = Index(column + 1, row - first_row_ + 1);
        const std::size_t stride = static_cast<std::size_t>(columns_) + 1;
        for (std::size_t i = 0; i < K; ++i) {
            sums_[at][i] = values[i] + sums_[at - 1][i] + sums_[at - stride][i] - sums_[at - stride - 1][i];
        }
    }

    // The mean of the cells within `radius` of (column, row) that lie in [0, columns) and in
    // [low_row, high_row).
    Values Mean(std::int32_t column, std::int32_t row, int radius, std::int32_t low_row, std::int32_t high_row) const
    {
        const std::int32_t c0 = std::max(column - radius, 0), c1 = std::min(column + radius + 1, columns_);
        const std::int32_t r0 = std::max(row - radius, low_row) - first_row_;
        const std::int32_t r1 = std::min(row + radius + 1, high_row) - first_row_;
        const double count = static_cast<double>(c1 - c0) * static_cast<double>(r1 - r0);
        Values mean;
        for (std::size_t i = 0; i < K; ++i) {
            mean[i] = (sums_[Index(c1, r1)][i] - sums_[Index(c0, r1)][i] - sums_[Index(c1, r0)][i] +
                       sums_[Index(c0, r0)][i]) /
                      count;
        }
        return mean;
    }

private:
    std::size_t Index(std::int32_t column, std::int32_t row) const
    {
        return static_cast<std::size_t>(row) * (static_cast<std::size_t>(columns_) + 1) +
               static_cast<std::size_t>(column);
    }

    std::int32_t columns_, first_row_;
    std::vector<Values> sums_;
};

// A cell's colour and mask, averaged, with the products the fit needs.
enum Moment { red, green, blue, mask, rr, rg, rb, gg, gb, bb, rm, gm, bm, moments };
using Moments = std::array<double, moments>;

Moments MomentsOf(double r, double g, double b, double m)
{
    return {r, g, b, m, r * r, r * g, r * b, g * g, g * b, b * b, r * m, g * m, b * m};
}

// The fit over a window, from its means: slope a (red, green, blue) and offset b.
std::array<double, 4> Fit(const Moments& mean, double epsilon)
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
    return {ar, ag, ab, mean[mask] - ar * mean[red] - ag * mean[green] - ab * mean[blue]};
}

// The fit as a weight. Its last few hundredths at either end are the photo's grain and texture
// leaking through the slope, far more often than a true faint strand: they go to 0 and 255.
std::uint8_t WeightOfFit(double fit)
{
    constexpr double margin = 0.06;
    const double stretched = (fit - margin) / (1 - 2 * margin);
    return static_cast<std::uint8_t>(std::lround(std::clamp(stretched, 0.0, 1.0) * 255.0));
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
    const std::int32_t columns = (width_ + cell_ - 1) / cell_, cell_rows = (height_ + cell_ - 1) / cell_;
    const std::int32_t top = first_row / cell_, bottom = (first_row + rows - 1) / cell_ + 1;  // the band's cells
    const std::int32_t low = std::max(top - settle_cells_, 0), high = std::min(bottom + settle_cells_, cell_rows);

    // Each cell's means, and how many of its pixels are kept out of how many.
    CellSums<moments> sums(columns, low, high - low);
    CellSums<2> kept(columns, low, high - low);
    std::vector<std::array<std::uint32_t, 5>> cells(static_cast<std::size_t>(columns));  // sums of levels
    for (std::int32_t cy = low; cy < high; ++cy) {
        std::fill(cells.begin(), cells.end(), std::array<std::uint32_t, 5>{});
        for (std::int32_t y = cy * cell_; y < std::min((cy + 1) * cell_, height_); ++y) {
            const TColor32* colours = photo_rows(y);
            const std::uint64_t* bits = mask_rows(y);
            for (std::int32_t cx = 0; cx < columns; ++cx) {
                auto& cell = cells[static_cast<std::size_t>(cx)];
                const std::int32_t end = std::min((cx + 1) * cell_, width_);
                for (std::int32_t x = cx * cell_; x < end; ++x) {
                    cell[0] += (colours[x] >> 16) & 0xFF;
                    cell[1] += (colours[x] >> 8) & 0xFF;
                    cell[2] += colours[x] & 0xFF;
                    cell[3] += (bits[x / 64] >> (x % 64)) & 1;
                }
                cell[4] += static_cast<std::uint32_t>(end - cx * cell_);
            }
        }
        for (std::int32_t cx = 0; cx < columns; ++cx) {
            const auto& cell = cells[static_cast<std::size_t>(cx)];
            const double count = cell[4], level = 255.0 * count;
            sums.Add(cx, cy, MomentsOf(cell[0] / level, cell[1] / level, cell[2] / level, cell[3] / count));
            kept.Add(cx, cy, {static_cast<double>(cell[3]), count});
        }
    }

    // Whether the cells within `radius` of a cell hold both kept pixels and others.
    const auto mixed = [&](std::int32_t cx, std::int32_t cy, int radius) {
        const auto count = kept.Mean(cx, cy, radius, low, high);
        return count[0] != 0 && count[0] != count[1];
    };
    // The fit of each window whose mean a cell next to the band's needs, then their means;
    // only near the edge, since elsewhere no pixel uses them.
    const std::int32_t fit_low = std::max(top - 1 - cell_radius_, low);
    const std::int32_t fit_high = std::min(bottom + 1 + cell_radius_, high);
    CellSums<4> fits(columns, fit_low, fit_high - fit_low);
    for (std::int32_t cy = fit_low; cy < fit_high; ++cy)
        for (std::int32_t cx = 0; cx < columns; ++cx)
            fits.Add(cx, cy,
                     mixed(cx, cy, cell_radius_ + 1 + settle_cells_)
                         ? Fit(sums.Mean(cx, cy, cell_radius_, 0, cell_rows), epsilon_)
                         : std::array<double, 4>{});
    const std::int32_t near_low = std::max(top - 1, 0), near_high = std::min(bottom + 1, cell_rows);
    std::vector<std::array<double, 4>> fitted(sizes::pixels(near_high - near_low, columns));
    const auto fitted_at = [&](std::int32_t cx, std::int32_t cy) -> std::array<double, 4>& {
        return fitted[sizes::offset(cy - near_low, columns) + static_cast<std::size_t>(cx)];
    };
    for (std::int32_t cy = near_low; cy < near_high; ++cy)
        for (std::int32_t cx = 0; cx < columns; ++cx)
            if (mixed(cx, cy, 1 + settle_cells_)) fitted_at(cx, cy) = fits.Mean(cx, cy, cell_radius_, 0, cell_rows);
    // Each pixel: 0 or 255 where all that the filter looks at agrees, else the fit between the
    // cells around it, applied to its own colour.
    std::vector<std::int8_t> settled(static_cast<std::size_t>(columns));
    std::vector<std::array<double, 4>> row_fits(static_cast<std::size_t>(columns));
    const double step = 1.0 / cell_;
    for (std::int32_t y = first_row; y < first_row + rows; ++y) {
        const std::int32_t cy = y / cell_;
        if (y == first_row || y % cell_ == 0)
            for (std::int32_t cx = 0; cx < columns; ++cx) {
                const auto count = kept.Mean(cx, cy, settle_cells_, low, high);
                settled[static_cast<std::size_t>(cx)] = count[0] == 0 ? 0 : count[0] == count[1] ? 1 : -1;
            }
        // The fits between the two rows of cells around the row, the slope in levels.
        const double v = std::clamp((y + 0.5) * step - 0.5, 0.0, cell_rows - 1.0);
        const auto v0 = static_cast<std::int32_t>(v);
        const std::int32_t v1 = std::min(v0 + 1, cell_rows - 1);
        const double fv = v - v0;
        for (std::int32_t cx = 0; cx < columns; ++cx) {
            const auto& upper = fitted_at(cx, v0);
            const auto& lower = fitted_at(cx, v1);
            auto& fit = row_fits[static_cast<std::size_t>(cx)];
            for (std::size_t k = 0; k < 4; ++k) fit[k] = (upper[k] * (1 - fv) + lower[k] * fv) / (k < 3 ? 255.0 : 1.0);
        }
        const TColor32* colours = photo_rows(y);
        std::uint8_t* out = weights + sizes::offset(y - first_row, width_);
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::int8_t state = settled[static_cast<std::size_t>(x / cell_)];
            if (state >= 0) {
                // The rest of the cell alike.
                const std::int32_t end = std::min((x / cell_ + 1) * cell_, width_);
                std::fill(out + x, out + end, state ? std::uint8_t{255} : std::uint8_t{0});
                x = end - 1;
                continue;
            }
            const double u = std::clamp((x + 0.5) * step - 0.5, 0.0, columns - 1.0);
            const auto u0 = static_cast<std::int32_t>(u);
            const double fu = u - u0;
            const auto& left = row_fits[static_cast<std::size_t>(u0)];
            const auto& right = row_fits[static_cast<std::size_t>(std::min(u0 + 1, columns - 1))];
            const auto at = [&](std::size_t k) { return left[k] + (right[k] - left[k]) * fu; };
            const TColor32 c = colours[x];
            const double q = at(0) * ((c >> 16) & 0xFF) + at(1) * ((c >> 8) & 0xFF) + at(2) * (c & 0xFF) + at(3);
            out[x] = WeightOfFit(q);
        }
    }
}
