/*
 * Tells an image's format from its first bytes, opens the matching reader and holds what the
 * readers share. OpenImage peeks through ByteInput::FirstBytes, then moves the input into the
 * reader, whose own reads get the peeked bytes again before anything new. Rows then pass through
 * ReadRows, which keeps them in order, to DecodeRows; WholeImageReader decodes everything at the
 * first request and copies from memory afterwards. Two limits apply on the way: ByteInput counts
 * the bytes taken from its source, and CheckFrame bounds the declared pixels.
 */
#include "formats/ImageReader.h"

#include "base/Sizes.h"
#include "formats/ReaderParts.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The length is tested first, so input that is too short simply does not match and memcmp stays
// inside it.
bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text)
{
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The brands of an ISO media file's ftyp box, major and compatible, within the first bytes.
ImageFormat HeifKind(std::span<const std::uint8_t> bytes)
{
    if (!StartsWith(bytes, 4, "ftyp") || bytes.size() < 12) return ImageFormat::unknown;
    const std::size_t box =
        (std::size_t(bytes[0]) << 24) | (std::size_t(bytes[1]) << 16) | (std::size_t(bytes[2]) << 8) | bytes[3];
    // A box size below 12 still lets the major brand at 8 be looked at, and a large one is cut to
    // the bytes at hand. A box of 24 gives brands at 8, 16 and 20.
    const std::size_t end = std::min(bytes.size(), std::max<std::size_t>(box, 12));
    bool heic = false;
    for (std::size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue;  // the minor version
        const std::string_view brand(reinterpret_cast<const char*>(bytes.data() + at), 4);
        // An AVIF brand settles it at once, while the others are only remembered: "mif1" is a
        // general brand that may stand before "avif" in the same list.
        if (brand == "avif" || brand == "avis") return ImageFormat::avif;
        heic = heic || brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1" ||
               brand == "msf1";
    }
    return heic ? ImageFormat::heic : ImageFormat::unknown;
}

}  // namespace

// Also knows formats that have no reader here, so that OpenImage can name them when it refuses.
ImageFormat FormatOf(std::span<const std::uint8_t> b)
{
    if (StartsWith(b, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::png;
    if (StartsWith(b, 0, "II*\0") || StartsWith(b, 0, "MM\0*")) return ImageFormat::tiff;
    // RIFF is a container for other kinds of data too, so the form type at byte 8 must match as
    // well.
    if (StartsWith(b, 0, "RIFF") && StartsWith(b, 8, "WEBP")) return ImageFormat::webp;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::jpeg;
    if (StartsWith(b, 0, "GIF87a") || StartsWith(b, 0, "GIF89a")) return ImageFormat::gif;
    if (StartsWith(b, 0, "BM")) return ImageFormat::bmp;
    if (StartsWith(b, 0, "%PDF")) return ImageFormat::pdf;
    return HeifKind(b);
}

const char* FormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::tiff:
        return "TIFF";
    case ImageFormat::webp:
        return "WebP";
    case ImageFormat::heic:
        return "HEIF";
    case ImageFormat::avif:
        return "AVIF";
    case ImageFormat::jpeg:
        return "JPEG";
    case ImageFormat::gif:
        return "GIF";
    case ImageFormat::bmp:
        return "BMP";
    case ImageFormat::pdf:
        return "PDF";
    case ImageFormat::unknown:
        break;
    }
    return "unknown";
}

// Has to agree with the switch in OpenImage; a new reader needs an entry in both.
bool HasReader(ImageFormat format)
{
    return format == ImageFormat::png || format == ImageFormat::tiff || format == ImageFormat::webp ||
           format == ImageFormat::heic || format == ImageFormat::avif;
}

// Eight bytes a pixel and 64 MiB more: 100,000,000 pixels allow 867,108,864 bytes. The count is
// capped before multiplying, so a huge max_pixels cannot wrap round to a small limit.
ReadLimits ReadLimits::ForPixels(std::uint64_t max_pixels)
{
    constexpr std::uint64_t metadata_room = 64u << 20;
    const std::uint64_t most = (UINT64_MAX - metadata_room) / 8;
    return {max_pixels, std::min(max_pixels, most) * 8 + metadata_room};
}

// Only a pointer is kept, so the FileReader must outlive this object and any it is moved to.
ByteInput::ByteInput(FileReader& file, std::uint64_t max_bytes) : file_(&file), max_bytes_(max_bytes) {}

// The block is not copied and must stay alive. Its own size is the limit, which reading it can
// therefore never exceed.
ByteInput::ByteInput(std::span<const std::uint8_t> bytes) : memory_(bytes), max_bytes_(bytes.size()) {}

// Fills the buffer once, looping because a pipe may deliver less than asked for. Later calls
// return what Read has not yet taken, and a short input gives a shorter span.
std::span<const std::uint8_t> ByteInput::FirstBytes()
{
    if (!ahead_filled_) {
        ahead_filled_ = true;
        ahead_.resize(format_signature_bytes);
        std::size_t got = 0;
        while (got < ahead_.size()) {
            const std::size_t n = ReadSource(std::span(ahead_).subspan(got));
            if (n == 0) break;
            got += n;
        }
        ahead_.resize(got);
        ahead_used_ = 0;
    }
    return std::span(ahead_).subspan(ahead_used_);
}

// Peeked bytes go first, and a call never mixes them with new ones: with 32 held, a buffer of 100
// gets 32. Callers must therefore go on until 0 and not take a short read for the end.
std::size_t ByteInput::Read(std::span<std::uint8_t> buffer)
{
    if (ahead_used_ < ahead_.size()) {
        const std::size_t n = std::min(buffer.size(), ahead_.size() - ahead_used_);
        std::memcpy(buffer.data(), ahead_.data() + ahead_used_, n);
        ahead_used_ += n;
        return n;
    }
    return ReadSource(buffer);
}

std::size_t ByteInput::ReadSource(std::span<std::uint8_t> buffer)
{
    std::size_t n = 0;
    if (file_) {
        n = file_->Read(buffer);
    } else {
        n = std::min(buffer.size(), memory_.size() - static_cast<std::size_t>(read_));
        std::memcpy(buffer.data(), memory_.data() + read_, n);
    }
    // read_ is both the count against the limit and the position in memory_. Exactly max_bytes_ is
    // accepted; the first byte beyond raises the error.
    read_ += n;
    if (read_ > max_bytes_)
        throw EImageRead("the input goes on past " + std::to_string(max_bytes_) +
                         " bytes, more than an image within the limit needs");
    return n;
}

HeldBytes ByteInput::ReadAll()
{
    HeldBytes all;
    // The size when known, so that a file is read into one block of the right size.
    const std::uint64_t known = ahead_.size() + (file_ ? file_->Size() : memory_.size());
    // A small input gets a piece one byte larger than itself. The buffer grows before every read,
    // even the last that finds the end, hence the extra piece in the reservation.
    const std::size_t piece = known > 0 && known < (1u << 20) ? static_cast<std::size_t>(known) + 1 : 1u << 20;
    // A size over the limit reserves nothing; the loop then fails in ReadSource after at most
    // max_bytes_ and one read.
    if (known <= max_bytes_) all.reserve(sizes::product(known + piece, 1));
    for (;;) {
        const std::size_t size = all.size();
        all.resize(size + piece);
        const std::size_t n = Read(std::span(all).subspan(size));
        all.resize(size + n);
        if (n == 0) return all;
    }
}

// An empty range is allowed. next_row_ moves on only after DecodeRows returns, because DecodeRows
// takes it as its starting row.
void ImageReader::ReadRows(std::int32_t first, std::int32_t end, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    if (first != next_row_ || end < first || end > info_.height) throw EImageRead("rows asked for out of order");
    DecodeRows(end - first, row_at);
    next_row_ = end;
}

void WholeImageReader::DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    const std::size_t width = static_cast<std::size_t>(info_.width);
    // An empty pixels_ means not decoded yet. The product is in bytes, so the division turns it
    // back into a pixel count.
    if (pixels_.empty()) {
        pixels_.resize(sizes::product(width, static_cast<std::uint64_t>(info_.height), sizeof(TColor32)) /
                       sizeof(TColor32));
        DecodeWhole(pixels_.data());
    }
    for (std::int32_t y = next_row_; y < next_row_ + count; ++y)
        std::memcpy(row_at(y), pixels_.data() + static_cast<std::size_t>(y) * width, width * sizeof(TColor32));
}

void CheckFrame(const char* format, std::uint64_t width, std::uint64_t height, const ReadLimits& limits)
{
    if (width == 0 || height == 0) throw EImageRead(std::string("the ") + format + " image has no pixels");
    // Both sides are bounded before they are multiplied, so the product stays below 2^62;
    // unbounded, 2^32 x 2^32 would wrap to 0 and pass.
    if (width > INT32_MAX || height > INT32_MAX || width * height > limits.max_pixels)
        throw EImageRead(std::string("the ") + format + " image declares " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels, more than the limit of " +
                         std::to_string(limits.max_pixels) + " pixels");
}

std::vector<std::uint8_t> ExifWithHeader(std::span<const std::uint8_t> block)
{
    // The length is given because a string_view made from the bare literal would end at its first
    // NUL.
    const std::string_view header("Exif\0\0", 6);
    // The header is added only where it is absent: a bare TIFF structure of 100 bytes becomes 106,
    // and one that already has it keeps its length.
    const std::size_t header_size = StartsWith(block, 0, header) ? 0 : header.size();
    std::vector<std::uint8_t> exif(header_size + block.size());
    std::memcpy(exif.data(), header.data(), header_size);
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!block.empty()) std::memcpy(exif.data() + header_size, block.data(), block.size());
    return exif;
}

// The format is read before the input is moved away. For a known format without a reader the error
// says, for example, "it looks like GIF data".
std::unique_ptr<ImageReader> OpenImage(ByteInput input, const ReadLimits& limits)
{
    const ImageFormat format = FormatOf(input.FirstBytes());
    switch (format) {
    case ImageFormat::png:
        return OpenPng(std::move(input), limits);
    case ImageFormat::tiff:
        return OpenTiff(std::move(input), limits);
    case ImageFormat::webp:
        return OpenWebp(std::move(input), limits);
    case ImageFormat::heic:
    case ImageFormat::avif:
        return OpenHeif(std::move(input), limits, format);
    default:
        break;
    }
    throw EImageRead(
        std::string("not an image format read here (it looks like ") +
        (format == ImageFormat::unknown ? "no image format known" : std::string(FormatName(format)) + " data") + ")");
}
