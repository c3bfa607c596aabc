// Reading the photos that are not JPEG files: PNG, TIFF, WebP, HEIC and AVIF, each through its
// own library, into TColor32 rows top-down. The format is known by the first bytes, never by
// the name. Portable.
#pragma once

#include "base/Errors.h"
#include "base/Uncleared.h"
#include "engine/pixels/Color32.h"
#include "files/FileData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A photo could not be read: cut short, damaged, of a kind that is not supported, or declaring
// more pixels than allowed. what() is one line that says which, without the file's name.
class EImageRead : public Exception {
public:
    using Exception::Exception;
};

enum class ImageFormat { png, tiff, webp, heic, avif, jpeg, gif, bmp, pdf, unknown };

// Enough of a file's start to tell its format.
inline constexpr std::size_t format_signature_bytes = 32;
ImageFormat FormatOf(std::span<const std::uint8_t> first_bytes);
const char* FormatName(ImageFormat format);  // "PNG", "TIFF", ...
bool HasReader(ImageFormat format);          // one of the formats read here

// What bounds the reading of one photo, checked before anything that size is allocated.
struct ReadLimits {
    std::uint64_t max_pixels = 0;
    // The most bytes read from the input: a stream without end fails once past it.
    std::uint64_t max_input_bytes = 0;
    // Room for the largest uncompressed file of max_pixels (16 bits, four channels) and its
    // metadata.
    static ReadLimits ForPixels(std::uint64_t max_pixels);
};

// A whole file's bytes, read without clearing them first.
using HeldBytes = std::vector<std::uint8_t, Uncleared<std::uint8_t>>;

// The bytes of a photo: a file (or a pipe) read piece by piece, or a block in memory. Its
// first bytes are read ahead so that the format can be told; reading past max_bytes raises
// EImageRead.
class ByteInput {
public:
    ByteInput(FileReader& file, std::uint64_t max_bytes);
    explicit ByteInput(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> FirstBytes();        // up to format_signature_bytes
    std::size_t Read(std::span<std::uint8_t> buffer);  // 0 at the end
    HeldBytes ReadAll();                               // the rest, within max_bytes

private:
    std::size_t ReadSource(std::span<std::uint8_t> buffer);

    FileReader* file_ = nullptr;
    std::span<const std::uint8_t> memory_;
    std::uint64_t max_bytes_ = 0, read_ = 0;
    std::vector<std::uint8_t> ahead_;
    std::size_t ahead_used_ = 0;
    bool ahead_filled_ = false;
};

// What the file says of its colours besides an ICC profile, for the colour engine to make one.
struct ColourFacts {
    bool srgb = false;            // PNG's sRGB chunk
    std::optional<double> gamma;  // PNG's gAMA: the file's gamma (0.45455 for a 2.2 display)
    // PNG's cHRM: white x, y, then red, green and blue x, y.
    std::optional<std::array<double, 8>> primaries;
    // HEIF's nclx box: the codes of ITU-T H.273 and whether the samples use the full range.
    struct Nclx {
        int primaries = 2, transfer = 2, matrix = 2;
        bool full_range = false;
    };
    std::optional<Nclx> nclx;
};

struct ImageInfo {
    ImageFormat format = ImageFormat::unknown;
    std::int32_t width = 0, height = 0;  // as the rows come
    bool has_alpha = false;
    // The rows are decoded all at once and held (HEIF, AVIF, WebP, interlaced PNG), as for a
    // progressive JPEG: 4 bytes a pixel for as long as the reader lives.
    bool decodes_whole = false;
    // The turn (1..8, as EXIF's orientation) that the rows still need, where the format says
    // it itself: TIFF's tag, or 1 for HEIF and AVIF, whose decoder applies their own transforms
    // (their EXIF orientation must then be ignored). None: as the EXIF block says (PNG, WebP).
    std::optional<int> orientation;
    std::vector<std::uint8_t> icc;   // the profile's bytes
    std::vector<std::uint8_t> exif;  // "Exif\0\0" and the TIFF structure, as in a JPEG's APP1
    std::vector<std::uint8_t> xmp;   // the packet
    ColourFacts colours;
};

class ImageReader {
public:
    virtual ~ImageReader() = default;
    const ImageInfo& Info() const { return info_; }
    // Decodes rows [first, end), following on from the rows before, into row_at(y) (width
    // pixels each, alpha 255 where the image has none). Raises EImageRead.
    void ReadRows(std::int32_t first, std::int32_t end, const std::function<TColor32*(std::int32_t y)>& row_at);
    // The photo's share of the cores, which its reading may keep busy: 1 keeps the reading on
    // the calling thread, 0 (the default) lets it take a thread more. Set before the first rows.
    void ShareCores(unsigned threads) { threads_ = threads; }

protected:
    // Decodes the next `count` rows, starting at next_row_.
    virtual void DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at) = 0;
    ImageInfo info_;
    std::int32_t next_row_ = 0;
    unsigned threads_ = 0;
};

// Reads the headers and the metadata of the photo in `input`, whose format is one HasReader
// takes. Raises EImageRead, or EFileError when the file cannot be read.
std::unique_ptr<ImageReader> OpenImage(ByteInput input, const ReadLimits& limits);
