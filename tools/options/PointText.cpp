/*
 * Cuts coordinates at their commas and later turns shares of a size into pixels. A percentage is
 * kept as one while the command line is read, because the photo's size is not known yet.
 */
#include "tools/options/PointText.h"

#include "tools/options/ArgumentText.h"
#include "tools/options/UsageError.h"

#include <cmath>

std::vector<GivenCoordinate> ParseCoordinates(const std::string& option, std::string_view text, std::int64_t high,
                                              std::size_t point_numbers)
{
    std::vector<GivenCoordinate> coordinates;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece = text.substr(start, comma - start);
        GivenCoordinate coordinate;
        // Past point_numbers the '%' stays on the piece and ParseNumbers gets it, so the radius in
        // 50%,50%,3 cannot be a share.
        if (piece.ends_with('%') && coordinates.size() < point_numbers)
            coordinate.per_cent = ParseDecimal(option, piece.substr(0, piece.size() - 1), 0, 100, "per cent");
        else
            coordinate.pixels = ParseNumbers(option, piece, 0, high)[0];
        coordinates.push_back(coordinate);
        if (comma == text.size()) return coordinates;
        start = comma + 1;
    }
}

std::int32_t PixelOfShare(double per_cent, std::int32_t size)
{
    // For size 5, 50 % gives 0.5 * 4, column 2, and 100 % gives 4.
    return static_cast<std::int32_t>(std::lround(per_cent / 100 * (size - 1)));
}

std::int32_t EdgeOfShare(double per_cent, std::int32_t size)
{
    // For size 5, 100 % gives 5, one past the last pixel; 50 % gives 2.5, which lround takes to 3.
    return static_cast<std::int32_t>(std::lround(per_cent / 100 * size));
}
