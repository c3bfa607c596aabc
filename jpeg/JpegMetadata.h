// The metadata markers of a JPEG file that the tool carries over (EXIF, ICC profile, XMP), and
// the EXIF orientation. Portable; works on the bytes alone, without libjpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// One APPn marker segment: its code (0xE1 for APP1) and its bytes after the length field.
struct JpegMarker {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
};

enum class MetadataKind { exif, icc, xmp, other };
MetadataKind KindOf(const JpegMarker& marker);

// The EXIF, ICC and XMP markers before the first scan, in file order, bytes unchanged. Reading
// stops, keeping what it found, where the segments stop making sense; a file that cannot be
// read gives none. The image itself is checked by the decoder, not here.
std::vector<JpegMarker> ReadMetadataMarkers(std::span<const std::uint8_t> file);
std::vector<JpegMarker> ReadMetadataMarkers(const std::filesystem::path& file);

// What the EXIF block says of the orientation.
struct ExifOrientation {
    int value = 1;         // 1..8, 1 when there is no tag
    bool readable = true;  // false: a damaged block; value is then 1
};
ExifOrientation OrientationOf(const JpegMarker& exif);

// Writes `value` into the orientation tag of an EXIF block in place, changing nothing else;
// false when the block has no such tag or cannot be read.
bool SetOrientation(JpegMarker& exif, int value);
