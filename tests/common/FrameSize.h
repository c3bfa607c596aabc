// A JPEG that claims another size: its frame header rewritten, its data left as it is. The
// decoder fills what the data lacks, so a small file can stand for a photo too large to hold.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                               std::uint16_t height)
{
    // Marker segments from the start of image on, up to the frame header (SOF0 to SOF2):
    // FF Cn, length (2), precision (1), height (2), width (2).
    std::size_t at = 2;
    while (jpeg.at(at + 1) < 0xC0 || jpeg.at(at + 1) > 0xC2) at += 2u + (jpeg.at(at + 2) << 8 | jpeg.at(at + 3));
    jpeg.at(at + 5) = static_cast<std::uint8_t>(height >> 8);
    jpeg.at(at + 6) = static_cast<std::uint8_t>(height & 0xFF);
    jpeg.at(at + 7) = static_cast<std::uint8_t>(width >> 8);
    jpeg.at(at + 8) = static_cast<std::uint8_t>(width & 0xFF);
    return jpeg;
}

// Three working images of this size cannot all be had in a 32-bit process (1.44 GB each), one
// can.
inline constexpr std::uint16_t too_large_width = 20000, too_large_height = 18000;

}  // namespace fixtures
