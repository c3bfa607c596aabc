// The metadata markers of a JPEG file that the tool carries over (EXIF, ICC profile, XMP; the
// decoder collects them), the orientation they hold and the colours the profile is for.
// Portable; works on the bytes alone, without libjpeg.
#pragma once

#include <cstdint>
#include <vector>

// One APPn marker segment: its code (0xE1 for APP1) and its bytes after the length field.
struct JpegMarker {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const JpegMarker&) const = default;
};

enum class MetadataKind { exif, icc, xmp, other };
MetadataKind KindOf(const JpegMarker& marker);

// Which markers a decoder keeps: none; what the orientation and the colours are read from (the
// first EXIF block and the ICC profile's parts); or every EXIF, ICC and XMP marker.
enum class MetadataToKeep { none, orientation_and_profile, all };
// Where a decoder keeps any, the most bytes of metadata markers (APP1 to APP15 but the JFIF
// and Adobe ones, and comments) that a file may hold, kept or not; past it the file is refused,
// so that an endless stream of them ends.
constexpr std::uint64_t max_metadata_bytes = std::uint64_t{16} << 20;
// Whether a decoder that keeps `keep` keeps `marker` after the markers `kept` already.
bool Keeps(MetadataToKeep keep, const JpegMarker& marker, const std::vector<JpegMarker>& kept);

// What the EXIF block says of the orientation.
struct ExifOrientation {
    int value = 1;         // 1..8, 1 when there is no tag
    bool readable = true;  // false: a damaged block; value is then 1
};
ExifOrientation OrientationOf(const JpegMarker& exif);

// Writes `value` into every orientation entry of the EXIF block's IFD0 that lies inside the
// block, an entry stored otherwise than as one SHORT becoming one; nothing else changes. False
// when there is no such entry.
bool SetOrientation(JpegMarker& exif, int value);

// Makes every copy of the orientation in the markers say 1 (upright), for pixels turned as the
// EXIF orientation said: each orientation entry of each EXIF block, and each tiff:Orientation
// of each XMP packet, as an attribute or an element, whose value becomes "1" (one character, as
// it nearly always was, so the packet never grows; an empty value is left empty). Extended XMP
// is left as it is.
void MarkUpright(std::vector<JpegMarker>& markers);

// The ICC profile that the markers' parts make, joined in the order of their part numbers;
// empty unless every part that they count is there, once.
std::vector<std::uint8_t> JoinedProfile(const std::vector<JpegMarker>& markers);
// The APP2 markers that carry an ICC profile: parts of at most 65519 bytes, numbered from 1.
// Raises Exception for a profile that does not fit in the 255 parts a JPEG file allows.
std::vector<JpegMarker> ProfileMarkers(const std::vector<std::uint8_t>& profile);

// The colours that the markers' ICC profile describes: the data colour space in the profile's
// header (bytes 16 to 19), read from the parts joined in order from the first. `other` when
// that space is another, or the parts from the first on are missing or too short to say.
enum class ProfileColours { none, rgb, cmyk, grey, other };
ProfileColours ProfileColoursOf(const std::vector<JpegMarker>& markers);
