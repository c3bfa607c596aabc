/*
 * Turns a tile of a hard mask into soft weights in stages, each fed by those before: kept pixels
 * per cell, mean colours and mask per cell, a linear fit per window, the mean of those fits, and
 * last the interpolated fit applied to each pixel. The counts also steer the work: a stage fills a
 * cell only where the mask is mixed within that stage's reach, and the reaches shrink from stage
 * to stage so that what a later stage uses was filled earlier. The settings come from the
 * constructor, and MakeTile keeps its working data local.
 */
#include "engine/edges/GuidedRefine.h"

#include "base/Errors.h"
#include "base/Sizes.h"
#include "engine/edges/GuidedCells.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// A cell's mean colour (0..1) and mask; a fit's slope (red, green, blue, in levels) and offset.
using Means = std::array<float, 4>;
using Fit = std::array<float, 4>;

// A window's means of the colours, the mask and the products the fit needs.
enum Moment { red, green, blue, mask, rr, rg, rb, gg, gb, bb, rm, gm, bm, moments };
using Moments = std::array<double, moments>;

// Each cell counts the same in the means, even one cut by the border. The window is clipped to the
// grid and not to the cells held in `means`, so the caller must have filled the cells within
// `radius` of this one.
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
    // Covariances, each the mean of a product less the product of the means, with epsilon on the
    // diagonal alone. In a window of one flat colour they come to about 0 but for epsilon, so the
    // slope is about 0 and the offset is the mask's mean.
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
    // The means hold colours as 0..1 but WeighPixels applies the slope to levels of 0..255, hence
    // the division: 0.51 becomes 0.002 a level. The offset is already in units of the mask and
    // stays as it is.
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
std::uint8_t WeightOfFit(float fit)
{
    // A fit of 0.06 or less gives 0 and one of 0.94 or more gives 255, with a straight line
    // between: 0.25 gives 0.19 * 289.77 = 55.06, stored as 55. The clamp comes before the cast, as
    // a linear fit can fall outside 0..1 and a float too large for the type has no defined cast.
    constexpr float margin = 0.06f, scale = 255.0f / (1 - 2 * margin);
    return static_cast<std::uint8_t>(std::clamp((fit - margin) * scale, 0.0f, 255.0f) + 0.5f);
}

// Each pixel of a tile: 0 or 255 where all that the filter looks at agrees, else the fit
// between the cells around it, applied to its own colour.
void WeighPixels(const CellGrid& grid, int settle_cells, std::int32_t first_row, std::int32_t rows,
                 std::int32_t first_column, std::int32_t columns, const KeptCells& kept, const CellRows<Fit>& fitted,
                 const PhotoRowSource& photo_rows, std::uint8_t* weights, std::size_t stride)
{
    // The cells the tile touches, and one more to each side for the interpolation: with cells of
    // 4, columns 6..15 touch cells 1..3 and need the fits of cells 0..4.
    const std::int32_t left = first_column / grid.cell, right = (first_column + columns - 1) / grid.cell + 1;
    const std::int32_t fits_left = std::max(left - 1, 0), fits_right = std::min(right + 1, grid.columns);
    std::vector<KeptCells::State> settled(static_cast<std::size_t>(right - left));
    std::vector<Fit> row_fits(static_cast<std::size_t>(fits_right - fits_left));
    bool row_mixed = false;
    const float step = 1.0f / static_cast<float>(grid.cell), last_column = static_cast<float>(grid.columns - 1);
    for (std::int32_t y = first_row; y < first_row + rows; ++y) {
        const std::int32_t cy = y / grid.cell;
        // The states hold for a whole row of cells, so they are found again only at its first
        // pixel row, or at the tile's first row, which may lie inside a cell.
        if (y == first_row || y % grid.cell == 0) {
            row_mixed = false;
            for (std::int32_t cx = left; cx < right; ++cx) {
                const KeptCells::State state = kept.Within(cx, cy, settle_cells);
                settled[static_cast<std::size_t>(cx - left)] = state;
                row_mixed = row_mixed || state == KeptCells::mixed;
            }
        }
        std::uint8_t* out = weights + static_cast<std::size_t>(y - first_row) * stride;  // at first_column
        const TColor32* colours = nullptr;
        if (row_mixed) {
            // The fits between the two rows of cells around the row.
            const float v =
                std::clamp((static_cast<float>(y) + 0.5f) * step - 0.5f, 0.0f, static_cast<float>(grid.rows - 1));
            // Cell centres sit at whole values of v: with cells of 4, row 5 gives 5.5 / 4 - 0.5 =
            // 0.875, so the fit is 1/8 of cell row 0 and 7/8 of cell row 1. The clamp holds rows
            // beyond the outermost centres at the outermost fit.
            const auto v0 = static_cast<std::int32_t>(v);
            const std::int32_t v1 = std::min(v0 + 1, grid.rows - 1);
            const float fv = v - static_cast<float>(v0);
            // Blended down once for the row, so that the pixels need only blend across. Cells
            // without a fit bring zeros, which no mixed pixel reads: the neighbours of a mixed
            // cell were tested one cell farther out, so they had a fit made.
            for (std::int32_t cx = fits_left; cx < fits_right; ++cx) {
                const Fit &upper = fitted(cx, v0), &lower = fitted(cx, v1);
                Fit& fit = row_fits[static_cast<std::size_t>(cx - fits_left)];
                for (std::size_t k = 0; k < 4; ++k) fit[k] = upper[k] + (lower[k] - upper[k]) * fv;
            }
            colours = photo_rows(y);
        }
        for (std::int32_t cx = left; cx < right; ++cx) {
            const KeptCells::State state = settled[static_cast<std::size_t>(cx - left)];
            const std::int32_t start = std::max(cx * grid.cell, first_column);
            const std::int32_t end = std::min({(cx + 1) * grid.cell, first_column + columns, grid.width});
            if (state != KeptCells::mixed) {
                std::fill(out + (start - first_column), out + (end - first_column),
                          state == KeptCells::all ? std::uint8_t{255} : std::uint8_t{0});
                continue;
            }
            for (std::int32_t x = start; x < end; ++x) {
                const float u = std::clamp((static_cast<float>(x) + 0.5f) * step - 0.5f, 0.0f, last_column);
                const auto u0 = static_cast<std::int32_t>(u);
                const float fu = u - static_cast<float>(u0);
                const Fit& l = row_fits[static_cast<std::size_t>(u0 - fits_left)];
                const Fit& r = row_fits[static_cast<std::size_t>(std::min(u0 + 1, grid.columns - 1) - fits_left)];
                const TColor32 c = colours[x];
                const float red_level = static_cast<float>((c >> 16) & 0xFF);
                const float green_level = static_cast<float>((c >> 8) & 0xFF),
                            blue_level = static_cast<float>(c & 0xFF);
                out[x - first_column] =
                    WeightOfFit((l[0] + (r[0] - l[0]) * fu) * red_level + (l[1] + (r[1] - l[1]) * fu) * green_level +
                                (l[2] + (r[2] - l[2]) * fu) * blue_level + l[3] + (r[3] - l[3]) * fu);
            }
        }
    }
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
    // Rounded up, so that the window covers at least the radius: 5 gives cells of 2 and a window
    // radius of 3 cells, which is 6 pixels.
    cell_radius_ = (radius + cell_ - 1) / cell_;
    // One window radius for the mean of the fits, one for each fit's own window, and one cell for
    // the interpolation. A radius of 8 gives cells of 4, a window radius of 2 and 5 cells here, so
    // Reach() is 24 pixels.
    settle_cells_ = 2 * cell_radius_ + 1;
}

int GuidedRefine::DefaultRadius(std::int32_t width, std::int32_t height)
{
    // Half the divisor is added because integer division cuts down: 6000 gives 6375 / 750 = 8, and
    // a longer side under 3375 gets 4.
    return std::max(4, (std::max(width, height) + 375) / 750);
}

void GuidedRefine::MakeRows(std::int32_t first_row, std::int32_t rows, const MaskRowSource& mask_rows,
                            const PhotoRowSource& photo_rows, std::uint8_t* weights) const
{
    MakeTile(first_row, rows, 0, width_, mask_rows, photo_rows, weights, static_cast<std::size_t>(width_));
}

void GuidedRefine::MakeTile(std::int32_t first_row, std::int32_t rows, std::int32_t first_column, std::int32_t columns,
                            const MaskRowSource& mask_rows, const PhotoRowSource& photo_rows, std::uint8_t* weights,
                            std::size_t stride) const
{
    if (rows <= 0 || columns <= 0 || width_ == 0) return;
    const CellGrid grid{width_, height_, cell_, (width_ + cell_ - 1) / cell_, (height_ + cell_ - 1) / cell_};
    const CellBox whole{0, grid.columns, 0, grid.rows};
    const CellBox tile{first_column / cell_, (first_column + columns - 1) / cell_ + 1, first_row / cell_,
                       (first_row + rows - 1) / cell_ + 1};
    // This margin holds all that the tile's weights depend on. The test of a cell in the tile is
    // therefore never cut short by the box, only by the image's border, and comes out the same
    // whichever tile asks.
    const CellBox read = tile.Grown(settle_cells_, whole);
    const KeptCells kept(grid, read, mask_rows);
    if (const KeptCells::State everywhere = kept.Everywhere(); everywhere != KeptCells::mixed) {
        // Far from the edge, as most tiles are.
        for (std::int32_t row = 0; row < rows; ++row)
            std::fill_n(weights + static_cast<std::size_t>(row) * stride, columns,
                        everywhere == KeptCells::all ? std::uint8_t{255} : std::uint8_t{0});
        return;
    }

    // Where every pixel a fit would look at is kept, or none is, the weight is known without it:
    // the colours are read only near the edge, and the fits made only there.
    const int colour_reach = 2 * cell_radius_ + 1 + settle_cells_, fit_reach = cell_radius_ + 1 + settle_cells_;
    // colour_reach is one window radius wider than fit_reach, and that one wider than the test for
    // `fitted` below. So a cell near the edge finds its fits made, and those fits find their
    // means; a narrower reach would let unfilled zeros into the averages.
    CellRows<Means> means(read);
    // Sums of levels fit in 32 bits: the largest cell is 50 x 50 pixels, so a sum is at most 2500
    // * 255 = 637500.
    std::vector<std::array<std::uint32_t, 3>> sums(static_cast<std::size_t>(read.Columns()));
    std::vector<std::uint8_t> wanted(static_cast<std::size_t>(read.Columns()));
    for (std::int32_t cy = read.top; cy < read.bottom; ++cy) {
        bool any = false;
        for (std::int32_t cx = read.left; cx < read.right; ++cx) {
            const bool near = kept.Within(cx, cy, colour_reach) == KeptCells::mixed;
            wanted[static_cast<std::size_t>(cx - read.left)] = near;
            any = any || near;
        }
        if (!any) continue;
        std::fill(sums.begin(), sums.end(), std::array<std::uint32_t, 3>{});
        for (std::int32_t y = cy * cell_; y < std::min((cy + 1) * cell_, height_); ++y) {
            const TColor32* colours = photo_rows(y);
            for (std::int32_t cx = read.left; cx < read.right; ++cx) {
                if (!wanted[static_cast<std::size_t>(cx - read.left)]) continue;
                auto& sum = sums[static_cast<std::size_t>(cx - read.left)];
                for (std::int32_t x = cx * cell_; x < std::min((cx + 1) * cell_, width_); ++x) {
                    sum[0] += (colours[x] >> 16) & 0xFF;
                    sum[1] += (colours[x] >> 8) & 0xFF;
                    sum[2] += colours[x] & 0xFF;
                }
            }
        }
        const std::int32_t down = grid.PixelsDown(cy, cy + 1);
        for (std::int32_t cx = read.left; cx < read.right; ++cx) {
            if (!wanted[static_cast<std::size_t>(cx - read.left)]) continue;
            const auto& sum = sums[static_cast<std::size_t>(cx - read.left)];
            // The pixels the cell really has, fewer where the border cuts it. Colours and mask
            // both end up in 0..1, the scale epsilon is given in.
            const double count = grid.PixelsAcross(cx, cx + 1) * down, level = 255.0 * count;
            means(cx, cy) = {static_cast<float>(sum[0] / level), static_cast<float>(sum[1] / level),
                             static_cast<float>(sum[2] / level), static_cast<float>(kept.Kept(cx, cy) / count)};
        }
    }
    // The fit of each window whose mean a cell next to the tile's needs, then their means.
    const CellBox fit_box = tile.Grown(1 + cell_radius_, read);
    // The box goes one window radius past the cells next to the tile. The windows of its fits go
    // one more, which ends just at the border of `read`.
    CellRows<Fit> fits(fit_box);
    for (std::int32_t cy = fit_box.top; cy < fit_box.bottom; ++cy)
        for (std::int32_t cx = fit_box.left; cx < fit_box.right; ++cx)
            if (kept.Within(cx, cy, fit_reach) == KeptCells::mixed)
                fits(cx, cy) = FitOf(WindowMoments(means, grid, cx, cy, cell_radius_), epsilon_);
    // One cell more on each side, since a pixel left of or above its cell's centre blends in the
    // cell before.
    const CellBox near = tile.Grown(1, whole);
    CellRows<Fit> fitted(near);
    for (std::int32_t cy = near.top; cy < near.bottom; ++cy)
        for (std::int32_t cx = near.left; cx < near.right; ++cx)
            if (kept.Within(cx, cy, 1 + settle_cells_) == KeptCells::mixed)
                fitted(cx, cy) = MeanFit(fits, grid, cx, cy, cell_radius_);
    WeighPixels(grid, settle_cells_, first_row, rows, first_column, columns, kept, fitted, photo_rows, weights, stride);
}
