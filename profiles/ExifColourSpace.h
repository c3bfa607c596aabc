// What an EXIF block says of the colours without a profile.
#pragma once

#include <cstdint>
#include <span>

// True when the block (an APP1 marker's bytes after its length, from "Exif\0\0") marks the
// photo as Adobe RGB the way cameras do: colour space 0xFFFF ("uncalibrated") in the EXIF IFD
// and the interoperability index "R03". A damaged block says nothing.
bool ExifMarksAdobeRgb(std::span<const std::uint8_t> exif);
