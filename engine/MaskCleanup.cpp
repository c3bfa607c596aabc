#include "engine/MaskCleanup.h"

#include "base/Sizes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// One byte per pixel: the top bit says "of the kind that may flip", the low bits hold the
// number of neighbours of that kind (interior pixels only).
constexpr std::uint8_t kind_bit = 0x80;
constexpr std::uint8_t count_bits = 0x0F;

class Plane {
public:
    Plane(std::int32_t width, std::int32_t height)
        : width_(width),
          height_(height),
          cells_(sizes::product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    {
    }

    std::uint8_t* row(std::int32_t y) { return cells_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint8_t& operator[](std::size_t i) { return cells_[i]; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    // Counts, for each interior cell, its neighbours that are of the kind; then clears the
    // border.
    void count_neighbours()
    {
        std::vector<std::uint8_t> column_sums(static_cast<std::size_t>(width_));
        for (std::int32_t y = 1; y + 1 < height_; ++y) {
            const std::uint8_t* above = row(y - 1);
            std::uint8_t* here = row(y);
            const std::uint8_t* below = row(y + 1);
            for (std::int32_t x = 0; x < width_; ++x)
                column_sums[x] = static_cast<std::uint8_t>((above[x] >> 7) + (here[x] >> 7) + (below[x] >> 7));
            for (std::int32_t x = 1; x + 1 < width_; ++x) {
                const int around = column_sums[x - 1] + column_sums[x] + column_sums[x + 1] - (here[x] >> 7);
                here[x] = static_cast<std::uint8_t>((here[x] & kind_bit) | around);
            }
        }
        // Border cells never flip; with their kind bit gone, every cell that still has one is
        // interior, and the peeling needs no bounds test.
        for (std::int32_t x = 0; x < width_; ++x) {
            row(0)[x] = 0;
            row(height_ - 1)[x] = 0;
        }
        for (std::int32_t y = 0; y < height_; ++y) {
            row(y)[0] = 0;
            row(y)[width_ - 1] = 0;
        }
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t> cells_;
};

// Flips every interior cell of the kind whose count of same-kind neighbours is below `limit`,
// until none is left; each flip writes `flipped_colour` into the mask at once. A cell's count
// only falls, so it joins the work list at most once: when it starts below the limit, or when
// it falls below it.
void Peel(Plane& plane, int limit, TColor32* mask, TColor32 flipped_colour)
{
    const std::int32_t width = plane.width();
    const std::int32_t height = plane.height();
    std::vector<std::size_t> work;
    for (std::int32_t y = 1; y + 1 < height; ++y) {
        const std::uint8_t* cells = plane.row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 1; x + 1 < width; ++x) {
            if ((cells[x] & kind_bit) && (cells[x] & count_bits) < limit) work.push_back(base + x);
        }
    }
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t offsets[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        plane[i] = 0;
        mask[i] = flipped_colour;
        for (std::ptrdiff_t offset : offsets) {
            const std::size_t j = i + offset;
            std::uint8_t& cell = plane[j];
            if (!(cell & kind_bit)) continue;
            --cell;
            if ((cell & count_bits) == limit - 1) work.push_back(j);
        }
    }
}

bool HasInterior(const TBitmap32& mask)
{
    return mask.Width() >= 3 && mask.Height() >= 3;
}

void PeelKind(TBitmap32& mask, bool white_kind, int limit)
{
    if (!HasInterior(mask)) return;
    Plane plane(mask.Width(), mask.Height());
    const TColor32* pixels = mask.Bits();
    const std::size_t count = mask.PixelCount();
    for (std::size_t i = 0; i < count; ++i) {
        const bool white = pixels[i] != mask_black;
        plane[i] = white == white_kind ? kind_bit : 0;
    }
    plane.count_neighbours();
    Peel(plane, limit, mask.Bits(), white_kind ? mask_black : mask_white);
}

}  // namespace

// A white pixel goes when it has fewer than 3 white neighbours.
void RemoveSpecks(TBitmap32& mask)
{
    PeelKind(mask, true, 3);
}

// A black pixel with more than 4 white neighbours has fewer than 4 black ones.
void FillHoles(TBitmap32& mask)
{
    PeelKind(mask, false, 4);
}

void CleanMask(TBitmap32& mask)
{
    RemoveSpecks(mask);
    FillHoles(mask);
}

void ApplyMask(const TBitmap32& source, const TBitmap32& mask, TBitmap32& picture)
{
    const std::int32_t width = std::min({source.Width(), mask.Width(), picture.Width()});
    const std::int32_t height = std::min({source.Height(), mask.Height(), picture.Height()});
    if (width <= 0 || height <= 0) return;
    for (std::int32_t y = 0; y < height; ++y) {
        const TColor32* src = source.ScanLine(y);
        const TColor32* msk = mask.ScanLine(y);
        TColor32* pic = picture.ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            pic[x] = msk[x] == mask_black ? GreyValue(src[x]) : src[x];
        }
    }
}
