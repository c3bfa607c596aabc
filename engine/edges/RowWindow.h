// The rows of a hard mask (and of its photo, for a step that looks at it) as they come, one at a
// time, held only while an edge step may still read them: a band of rows is ready once the
// rows within the step's reach below it came, so its outputs follow the input `reach` rows
// after the band's last row. Holds (band + 2 reach) rows: an eighth of a byte a pixel of each
// for the mask, four bytes for the photo.
//
//     RowWindow window(width, height, step.Reach(), 64, true);
//     for each row y: window.Add(bits, colours);
//                     while (const auto band = window.NextBand()) step.MakeRows(band->first, band->rows,
//                                                                               window.Mask(), window.Photo(), out);
#pragma once

#include "engine/edges/MaskRows.h"

#include <cstdint>
#include <optional>
#include <vector>

class RowWindow {
public:
    struct Band {
        std::int32_t first, rows;
    };

    RowWindow(std::int32_t width, std::int32_t height, std::int32_t reach, std::int32_t band_rows, bool with_photo);

    // The next row of the image, top first: WordsPerMaskRow(width) words, and with a photo its
    // `width` colours. Each band that is ready must be made first (std::logic_error).
    void Add(const std::uint64_t* bits, const TColor32* colours = nullptr);
    std::int32_t RowsAdded() const { return added_; }

    // The next band whose rows and reach came, if any; each band once, top first.
    std::optional<Band> NextBand();

    // Rows within reach of the band last given, valid until the next Add.
    MaskRowSource Mask() const;
    PhotoRowSource Photo() const;

private:
    std::size_t Slot(std::int32_t y) const { return static_cast<std::size_t>(y) % static_cast<std::size_t>(slots_); }

    std::int32_t width_, height_, reach_, band_rows_, slots_;
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
    std::vector<TColor32> colours_;
    std::int32_t added_ = 0, made_ = 0;
};
