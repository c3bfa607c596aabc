// Points as the command line writes them: a column and a row in pixels, or either as a share of
// the photo's width or height in per cent ("50%,25%"), which only the photo can turn into pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One coordinate: whole pixels, or per cent of the photo's size.
struct GivenCoordinate {
    std::int64_t pixels = 0;
    std::optional<double> per_cent;  // 0..100
};

// Comma-separated coordinates, whole numbers 0..high or per cent 0..100 with a '%' after them;
// only the first `point_numbers` may be per cent. Raises UsageError.
std::vector<GivenCoordinate> ParseCoordinates(const std::string& option, std::string_view text, std::int64_t high,
                                              std::size_t point_numbers);

// A pixel's column or row from a share of a size: 0 % is the first pixel, 100 % the last
// (size - 1), rounded to the nearest.
std::int32_t PixelOfShare(double per_cent, std::int32_t size);
// An edge between pixels from a share: 0 % lies before the first pixel, 100 % after the last.
std::int32_t EdgeOfShare(double per_cent, std::int32_t size);
