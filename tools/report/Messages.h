// The tool's own English words for what goes wrong. The JPEG and file layers raise the
// window's texts, whose platform messages are French ("Impossible d'ouvrir le fichier",
// "Erreur JPEG #53"); their parts are worded here, in one place, for the tool's users.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

// What failed an INPUT, for the line that starts with the INPUT's name: "cannot open: No such
// file or directory", "not a JPEG file (it looks like a PNG image)", "JPEG error 42: ...".
std::string FailureText(const std::exception& error);

// For a run that keeps no colour of its own: no --colour, --pick, --sample or --hue.
extern const char* const no_colour_warning;

// For a photo whose EXIF orientation is neither applied nor kept (not 1): how viewers show it,
// and the two options.
std::string TurnedPhotoWarning(int orientation);

// For a point, or an area, that reaches column x and row y outside a photo stored as width x
// height with an EXIF orientation that is not applied: when the photo as viewers show it,
// turned by that orientation, holds it, the words that say so and name --auto-orient, to follow
// "... lies outside the WxH image"; else empty.
std::string TurnedPhotoHint(int orientation, std::int32_t stored_width, std::int32_t stored_height, std::int32_t x,
                            std::int32_t y);

// What a file that is no JPEG is, told by its first bytes ("a PNG image"); empty when unknown.
std::string KindOfFile(std::span<const std::uint8_t> first_bytes);
