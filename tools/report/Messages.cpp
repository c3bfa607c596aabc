/*
 * Turns exceptions and facts about a photo into the English words that follow an INPUT's name.
 * FailureText goes by the dynamic type of the exception and hands file errors and JPEG errors to a
 * helper each; the JPEG helper asks KindOfFile to name a file that is no JPEG by its first bytes.
 * The two texts about turned photos share OrientationText, so both describe an orientation alike.
 * Nothing here keeps state between calls.
 */
#include "tools/report/Messages.h"

#include "engine/pixels/Orientation.h"
#include "files/FileData.h"
#include "jpeg/JpegImage.h"
#include "tools/outputs/ImageFormats.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view start, std::size_t at = 0)
{
    // The size is tested first, so a file shorter than the signature is a mismatch and no byte
    // beyond the span is read: "WEBP" at 8 needs at least 12 bytes.
    return bytes.size() >= at + start.size() && std::equal(start.begin(), start.end(), bytes.begin() + at,
                                                           [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

std::string FileErrorText(const EFileError& error)
{
    // Matters for reading and writing only; the open and create steps are worded as for a named
    // file.
    const bool stream = IsStandardStream(error.File());
    switch (error.FailedStep()) {
    case EFileError::Step::open:
        return "cannot open: " + error.Reason();
    case EFileError::Step::read:
        return std::string(stream ? "cannot read the standard input: " : "cannot read: ") + error.Reason();
    case EFileError::Step::create:
        return "cannot create '" + DisplayName(error.File()) + "': " + error.Reason();
    case EFileError::Step::write:
        if (stream) return "cannot write to the standard output: " + error.Reason();
        return "cannot write '" + DisplayName(error.File()) + "': " + error.Reason();
    }
    // Reached only by a step value outside the four cases; the bare reason is then all there is to
    // say.
    return error.Reason();
}

std::string JpegErrorText(const EJPEG& error)
{
    if (error.Code() >= EJPEG::too_many_scans) return error.what();  // ours, in English
    // A file whose kind is not recognised falls through to the numbered text below, so the user
    // still gets the code.
    if (error.Code() == EJPEG::not_a_jpeg) {
        if (const std::string kind = KindOfFile(error.FirstBytes()); !kind.empty())
            return "not a JPEG file (it looks like " + kind + ")";
    }
    std::string text = "JPEG error " + std::to_string(error.Code());
    if (!error.Text().empty()) text += ": " + error.Text();
    return text;
}

// How viewers show a photo: "its EXIF orientation 6 says (rotated 90 degrees clockwise)".
std::string OrientationText(int orientation)
{
    // Indexed by the orientation value itself, so the order matters; 0 shares the words of 1.
    static const char* const turns[] = {"as stored",
                                        "as stored",
                                        "mirrored left to right",
                                        "rotated 180 degrees",
                                        "mirrored top to bottom",
                                        "rotated 90 degrees clockwise and mirrored left to right",
                                        "rotated 90 degrees clockwise",
                                        "rotated 90 degrees anticlockwise and mirrored left to right",
                                        "rotated 90 degrees anticlockwise"};
    // The clamp keeps the index within the nine entries whatever number the photo carries; the
    // number printed is the one given.
    return "its EXIF orientation " + std::to_string(orientation) + " says (" + turns[std::clamp(orientation, 0, 8)] +
           ")";
}

}  // namespace

std::string TurnedPhotoWarning(int orientation)
{
    return "viewers show this photo as " + OrientationText(orientation) +
           ", but the outputs keep the pixels as stored and carry no EXIF: give --auto-orient to turn them, or "
           "--keep-metadata to keep the orientation in JPEG outputs";
}

std::string TurnedPhotoHint(int orientation, std::int32_t stored_width, std::int32_t stored_height, std::int32_t x,
                            std::int32_t y)
{
    const std::int32_t width = UprightWidth(orientation, stored_width, stored_height);
    const std::int32_t height = UprightHeight(orientation, stored_width, stored_height);
    // Orientation 6 on a photo stored as 4000x3000 is shown as 3000x4000: the point 100,3500 is
    // outside the stored rows but inside the shown ones, so the hint is given. A point outside
    // both gets an empty text, which the caller can append without a test.
    if (orientation == 1 || x >= width || y >= height) return {};
    return " as stored; viewers show the photo as " + OrientationText(orientation) + ", " + std::to_string(width) +
           "x" + std::to_string(height) +
           ", where it lies inside: give --auto-orient to count in the photo as they "
           "show it";
}

const char* const no_colour_warning =
    "no colour given: the default central colour, black (0,0,0) as in the window, is used; choose one with "
    "-c (--colour), --pick, --sample or --hue";

std::string KindOfFile(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of a literal that holds a zero byte. Without it "II*\0" would
    // end at the zero and match on three bytes, and the four zeros of the BMP test would become an
    // empty text that matches everything.
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return "a PNG image";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "a GIF image";
    // Bytes 6 to 9 of a BMP header are reserved and zero.
    if (StartsWith(bytes, "BM") && StartsWith(bytes, "\0\0\0\0"sv, 6)) return "a BMP image";
    if (StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv)) return "a TIFF image";
    // RIFF is a container that sound and video files use too, so the form type at byte 8 has to
    // agree.
    if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WEBP", 8)) return "a WebP image";
    // The file starts with the four-byte size of its first box, which varies; the fixed part
    // begins at byte 4.
    if (StartsWith(bytes, "ftypavif", 4)) return "an AVIF image";
    for (const char* brand : {"ftypheic", "ftypheix", "ftypmif1", "ftypmsf1"})
        if (StartsWith(bytes, brand, 4)) return "a HEIF image";
    if (StartsWith(bytes, "%PDF-")) return "a PDF document";
    return {};
}

std::string FailureText(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const EFileError*>(&error)) return FileErrorText(*file);
    if (const auto* jpeg = dynamic_cast<const EJPEG*>(&error)) return JpegErrorText(*jpeg);
    // The library's own text for this exception differs between implementations, so fixed words
    // are used.
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
    if (dynamic_cast<const ENothingToSave*>(&error)) return "the file is empty: there is no picture to save";
    return error.what();  // the tool's own, and the engine's, which are English
}
