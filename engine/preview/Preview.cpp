#include "engine/preview/Preview.h"

#include "base/Sizes.h"
#include "engine/preview/Labels.h"
#include "engine/selection/HueRange.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

enum Sum { photo_red, photo_green, photo_blue, picture_red, picture_green, picture_blue, kept, sums_per_column };

TColor32 Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

std::int64_t DistanceSquared(TColor32 one, TColor32 other)
{
    const std::int64_t r = RedOf32(one) - RedOf32(other), g = GreenOf32(one) - GreenOf32(other),
                       b = BlueOf32(one) - BlueOf32(other);
    return r * r + g * g + b * b;
}

// The colour of an HSV hue at full saturation and value.
TColor32 FullHue(double hue)
{
    const double sector = hue / 60;
    const int whole = static_cast<int>(sector) % 6;
    const auto part = static_cast<std::uint32_t>((sector - static_cast<int>(sector)) * 255 + 0.5);
    const std::uint32_t rising = part, falling = 255 - part;
    switch (whole) {
    case 0:
        return Rgb(255, rising, 0);
    case 1:
        return Rgb(falling, 255, 0);
    case 2:
        return Rgb(0, 255, rising);
    case 3:
        return Rgb(0, falling, 255);
    case 4:
        return Rgb(rising, 0, 255);
    default:
        return Rgb(255, 0, falling);
    }
}

// The outline must show on the kept colour and on the grey round it: of the hue opposite the
// kept colour at full strength, black and white, the one farthest from the nearer of the two.
TColor32 OutlineAgainst(TColor32 kept, TColor32 grey)
{
    std::vector<TColor32> candidates = {0xFFFFFFFFu, 0xFF000000u};
    if (const auto hue = HueOf(kept)) candidates.insert(candidates.begin(), FullHue(std::fmod(*hue + 180, 360)));
    TColor32 best = candidates.front();
    std::int64_t best_distance = -1;
    for (const TColor32 colour : candidates) {
        const std::int64_t distance = std::min(DistanceSquared(colour, kept), DistanceSquared(colour, grey));
        if (distance > best_distance) best = colour, best_distance = distance;
    }
    return best;
}

// The mean colour of the pixels of one half for which `which` holds.
template <typename Which>
TColor32 MeanOf(const TBitmap32& preview, std::int32_t left, std::int32_t width, std::int32_t height,
                const Which& which)
{
    std::uint64_t r = 0, g = 0, b = 0, count = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            if (!which(x, y)) continue;
            const TColor32 c = preview.ReadPixel(left + x, y);
            r += c >> 16 & 255, g += c >> 8 & 255, b += c & 255, ++count;
        }
    if (count == 0) return 0xFF808080u;
    return Rgb(static_cast<std::uint32_t>((r + count / 2) / count), static_cast<std::uint32_t>((g + count / 2) / count),
               static_cast<std::uint32_t>((b + count / 2) / count));
}

// The whole factor that brings both halves side by side within max_side, and the image's height
// too, and the size of each half.
struct Layout {
    std::int32_t factor, half_width, half_height;

    Layout(std::int32_t width, std::int32_t height, std::int32_t max_side)
    {
        const std::int32_t half = std::max(max_side / 2, 1), tall = std::max(max_side, 1);
        factor = std::max({(width + half - 1) / half, (height + tall - 1) / tall, 1});
        half_width = (width + factor - 1) / factor;
        // A last block too short to reach its first sampled row makes no row.
        half_height = height / factor + (height % factor > factor / 4 ? 1 : 0);
    }
};

}  // namespace

PreviewMaker::PreviewMaker(std::int32_t width, std::int32_t height, std::int32_t max_side)
    : width_(std::max(width, 0)), height_(std::max(height, 0))
{
    const Layout layout(width_, height_, max_side);
    factor_ = layout.factor;
    half_width_ = layout.half_width;
    sums_.assign(static_cast<std::size_t>(half_width_) * sums_per_column, 0);
    preview_.SetSize(2 * half_width_, layout.half_height);
    kept_.reserve(sizes::pixels(layout.half_height, half_width_));
}

std::uint64_t PreviewMaker::HeldBytes(std::int32_t width, std::int32_t height, std::int32_t max_side)
{
    const Layout layout(std::max(width, 0), std::max(height, 0), max_side);
    const auto half_pixels = std::uint64_t(layout.half_width) * std::uint64_t(layout.half_height);
    // Both halves, their kept flags, the sums of a row of blocks; Finish may copy the preview.
    return half_pixels * (2 * 2 * sizeof(TColor32) + 1) +
           std::uint64_t(layout.half_width) * sums_per_column * sizeof(std::uint32_t);
}

bool PreviewMaker::ReadsRow(std::int32_t y) const
{
    // A quarter and three quarters down the block: for looking, that is as good, and it leaves
    // most rows untouched.
    const std::int32_t in_block = y % factor_;
    return in_block == factor_ / 4 || in_block == 3 * factor_ / 4;
}

void PreviewMaker::AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* photo, const TColor32* picture,
                           const TColor32* mask)
{
    for (std::int32_t row = 0; row < rows && first_row + row == next_row_; ++row, ++next_row_) {
        const std::int32_t in_block = next_row_ % factor_;
        if (!ReadsRow(next_row_)) {
            if (in_block + 1 == factor_ || next_row_ + 1 == height_) EmitRow();
            continue;
        }
        const std::size_t start = sizes::offset(row, width_);
        const TColor32 *p = photo + start, *q = picture + start, *m = mask + start;
        for (std::int32_t column = 0; column < half_width_; ++column) {
            const std::int32_t begin = column * factor_, end = std::min(begin + factor_, width_);
            std::uint32_t photo_rb = 0, photo_g = 0, picture_rb = 0, picture_g = 0, kept_count = 0;
            for (std::int32_t x = begin; x < end; ++x) {
                // Red and blue side by side in one word: a block's sums stay below 2^16.
                photo_rb += p[x] & 0xFF00FFu;
                photo_g += (p[x] >> 8) & 255u;
                picture_rb += q[x] & 0xFF00FFu;
                picture_g += (q[x] >> 8) & 255u;
                kept_count += (m[x] & 255u) >= 128;
            }
            std::uint32_t* sum = &sums_[static_cast<std::size_t>(column) * sums_per_column];
            sum[photo_red] += photo_rb >> 16;
            sum[photo_green] += photo_g;
            sum[photo_blue] += photo_rb & 0xFFFFu;
            sum[picture_red] += picture_rb >> 16;
            sum[picture_green] += picture_g;
            sum[picture_blue] += picture_rb & 0xFFFFu;
            sum[kept] += kept_count;
        }
        ++rows_in_sums_;
        if (in_block + 1 == factor_ || next_row_ + 1 == height_) EmitRow();
    }
}

void PreviewMaker::EmitRow()
{
    if (rows_in_sums_ == 0) return;  // a last block too short to reach a sampled row
    // The picture on the left and the photo on the right, as the window shows them.
    TColor32* picture = preview_.ScanLine(rows_made_++);
    TColor32* photo = picture + half_width_;
    for (std::int32_t column = 0; column < half_width_; ++column) {
        std::uint32_t* sum = &sums_[static_cast<std::size_t>(column) * sums_per_column];
        const auto count =
            static_cast<std::uint32_t>((std::min((column + 1) * factor_, width_) - column * factor_) * rows_in_sums_);
        const float inverse = 1.0f / static_cast<float>(count);
        const auto mean = [&](int which) {
            return static_cast<std::uint32_t>(static_cast<float>(sum[which]) * inverse + 0.5f);
        };
        photo[column] = Rgb(mean(photo_red), mean(photo_green), mean(photo_blue));
        picture[column] = Rgb(mean(picture_red), mean(picture_green), mean(picture_blue));
        kept_.push_back(2 * sum[kept] >= count);
        std::fill(sum, sum + sums_per_column, 0u);
    }
    rows_in_sums_ = 0;
}

TBitmap32 PreviewMaker::Finish()
{
    const std::int32_t w = half_width_, h = rows_made_;
    const auto kept = [&](std::int32_t x, std::int32_t y) {
        return kept_[sizes::offset(y, w) + static_cast<std::size_t>(x)] != 0;
    };
    // The edge: kept pixels beside one that is not (beyond the image counts as neither).
    std::vector<std::pair<std::int32_t, std::int32_t>> edge;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            if (!kept(x, y)) continue;
            const bool open = (x > 0 && !kept(x - 1, y)) || (x + 1 < w && !kept(x + 1, y)) ||
                              (y > 0 && !kept(x, y - 1)) || (y + 1 < h && !kept(x, y + 1));
            if (open) edge.emplace_back(x, y);
        }
    // The kept colour from the photo's half, the grey from the picture's.
    outline_ = OutlineAgainst(MeanOf(preview_, w, w, h, kept),
                              MeanOf(preview_, 0, w, h, [&](std::int32_t x, std::int32_t y) { return !kept(x, y); }));
    for (const auto& [x, y] : edge) {
        preview_.WritePixel(x, y, outline_);
        preview_.WritePixel(w + x, y, outline_);
    }
    DrawLabel(preview_, 0, w, h, "PICTURE");
    DrawLabel(preview_, w, w, h, "PHOTO");
    TBitmap32 made;
    if (h == preview_.Height()) {
        std::swap(made, preview_);
    } else {  // not every row came
        made.SetSize(2 * w, h);
        for (std::int32_t y = 0; y < h; ++y) std::copy_n(preview_.ScanLine(y), 2 * w, made.ScanLine(y));
    }
    return made;
}
