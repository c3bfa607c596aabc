// A PNG image's rows as its image data holds them, each after its filter type byte: the
// filters undone and the samples turned into TColor32. For 8- and 16-bit grey, grey and alpha,
// RGB and RGBA without a tRNS chunk; libpng reads the other kinds. Internal to formats/.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct PngRowKind {
    int depth = 8;        // 8 or 16
    int colour_type = 2;  // 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA
    std::int32_t width = 0;

    // The samples of one pixel, and the bytes that the filters look back by.
    std::size_t Channels() const;
    std::size_t PixelBytes() const { return Channels() * static_cast<std::size_t>(depth / 8); }
    // A row's bytes after its filter type byte.
    std::size_t RowBytes() const;
};

// Whether the rows of this kind are read by UnfilterRow and ConvertRow.
bool RowsReadHere(int depth, int colour_type, bool has_transparency_chunk, bool interlaced);

// Undoes the filter of `filtered` (its type byte first) into `row`, given the row above
// unfiltered (zeros for the first row). False for an unknown filter type.
bool UnfilterRow(std::span<const std::uint8_t> filtered, std::span<const std::uint8_t> above,
                 std::span<std::uint8_t> row, std::size_t pixel_bytes);

// The unfiltered samples of one row as width pixels.
void ConvertRow(const PngRowKind& kind, const std::uint8_t* samples, TColor32* pixels);
