/*
 * Keeps the latest rows in a ring: row y lives in slot y modulo the number of slots, and a newer
 * row takes the place of one that no later band reads. Add copies rows in and NextBand moves made_
 * on, which frees older rows, so ready bands must be taken between calls of Add.
 */
#include "engine/edges/RowWindow.h"

#include "base/Sizes.h"
#include <algorithm>
#include <stdexcept>

RowWindow::RowWindow(std::int32_t width, std::int32_t height, std::int32_t reach, std::int32_t band_rows,
                     bool with_photo)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      reach_(std::max(reach, 0)),
      band_rows_(std::max(band_rows, 1)),
      slots_(band_rows_ + 2 * reach_),
      words_(WordsPerMaskRow(width_))
{
    bits_.resize(words_ * static_cast<std::size_t>(slots_));
    if (with_photo) colours_.resize(sizes::pixels(slots_, width_));
}

void RowWindow::Add(const std::uint64_t* bits, const TColor32* colours)
{
    // The next band still reads from made_ - reach_ on: a row more would write over it.
    if (added_ - std::max(made_ - reach_, 0) >= slots_) throw std::logic_error("a band of rows was not made in time");
    const std::size_t slot = Slot(added_);
    std::copy_n(bits, words_, bits_.begin() + static_cast<std::ptrdiff_t>(slot * words_));
    if (!colours_.empty())
        std::copy_n(colours, width_,
                    colours_.begin() + static_cast<std::ptrdiff_t>(slot * static_cast<std::size_t>(width_)));
    ++added_;
}

std::optional<RowWindow::Band> RowWindow::NextBand()
{
    const std::int32_t rows = std::min(band_rows_, height_ - made_);
    // Near the bottom the image's height caps the rows waited for, so the last bands come without
    // a full reach below them.
    if (rows <= 0 || added_ < std::min(made_ + rows + reach_, height_)) return std::nullopt;
    const Band band{made_, rows};
    made_ += rows;
    return band;
}

MaskRowSource RowWindow::Mask() const
{
    // The function holds `this`, so the window must stay alive and in place while it is used.
    return [this](std::int32_t y) { return bits_.data() + Slot(y) * words_; };
}

PhotoRowSource RowWindow::Photo() const
{
    return [this](std::int32_t y) { return colours_.data() + Slot(y) * static_cast<std::size_t>(width_); };
}
