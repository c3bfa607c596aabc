/*
 * Decides whether an EXIF block marks its photo as Adobe RGB, by following a fixed chain of TIFF
 * directories: the first leads to the EXIF one, which holds the colour space and leads to the
 * interoperability one. TiffReader yields an empty optional for an absent entry or a read past the
 * end, and each such gap makes the answer false. Open must come first, since it sets the byte
 * order that the other reads use.
 */
#include "profiles/ExifColourSpace.h"

#include <cstddef>
#include <optional>

namespace {

constexpr std::size_t tiff_start = 6;  // after "Exif\0\0"
constexpr std::uint32_t exif_ifd_tag = 0x8769, interop_ifd_tag = 0xA005, colour_space_tag = 0xA001,
                        interop_index_tag = 0x0001;
constexpr std::uint32_t uncalibrated = 0xFFFF;

// Reads the TIFF structure of an EXIF block, every offset checked against its end.
class TiffReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> exif) : bytes_(exif) {}

    bool Open()
    {
        if (bytes_.size() < tiff_start + 8) return false;
        if (bytes_[tiff_start] == 'M' && bytes_[tiff_start + 1] == 'M')
            little_ = false;
        else if (bytes_[tiff_start] != 'I' || bytes_[tiff_start + 1] != 'I')
            return false;
        // The number 42 is read in the order just chosen, so a byte order mark that contradicts
        // the data is refused here.
        return Read16(tiff_start + 2) == 42;
    }

    std::optional<std::uint32_t> FirstIfd() const { return Read32(tiff_start + 4); }

    // The 4 value bytes of the entry `tag` of the IFD at TIFF offset `ifd`, as a position.
    std::optional<std::size_t> EntryValue(std::uint32_t ifd, std::uint32_t tag) const
    {
        // TIFF offsets count from the TIFF header, not from the block's start: offset 8 puts the
        // entry count at position 14, the first entry at 16 and its value at 24.
        const std::size_t start = tiff_start + std::size_t{ifd};
        const std::optional<std::uint32_t> count = Read16(start);
        if (!count) return {};
        for (std::size_t i = 0; i < *count; ++i) {
            const std::size_t entry = start + 2 + i * 12;
            const std::optional<std::uint32_t> entry_tag = Read16(entry);
            // Reading the entry's last four bytes shows that all twelve lie inside the block, so
            // an overstated count stops at the block's end.
            if (!entry_tag || !Read32(entry + 8)) return {};
            if (*entry_tag == tag) return entry + 8;
        }
        return {};
    }

    std::optional<std::uint32_t> Read16(std::size_t at) const
    {
        // The second test catches a position so large that adding 2 wraps round to a small number.
        if (at + 2 > bytes_.size() || at + 2 < at) return {};
        return little_ ? std::uint32_t{bytes_[at]} | std::uint32_t{bytes_[at + 1]} << 8
                       : std::uint32_t{bytes_[at]} << 8 | std::uint32_t{bytes_[at + 1]};
    }

    std::optional<std::uint32_t> Read32(std::size_t at) const
    {
        const auto first = Read16(at), second = Read16(at + 2);
        if (!first || !second) return {};
        // Little-endian bytes 69 87 00 00 give halves 0x8769 and 0, hence 0x8769.
        return little_ ? *first | *second << 16 : *first << 16 | *second;
    }

    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
    bool little_ = true;
};

// The IFD that an entry of `ifd` points to.
std::optional<std::uint32_t> SubIfd(const TiffReader& tiff, std::uint32_t ifd, std::uint32_t tag)
{
    const std::optional<std::size_t> value = tiff.EntryValue(ifd, tag);
    if (!value) return {};
    return tiff.Read32(*value);
}

}  // namespace

bool ExifMarksAdobeRgb(std::span<const std::uint8_t> exif)
{
    TiffReader tiff(exif);
    if (!tiff.Open()) return false;
    const std::optional<std::uint32_t> ifd0 = tiff.FirstIfd();
    const std::optional<std::uint32_t> exif_ifd = ifd0 ? SubIfd(tiff, *ifd0, exif_ifd_tag) : std::nullopt;
    if (!exif_ifd) return false;
    const std::optional<std::size_t> colour_space = tiff.EntryValue(*exif_ifd, colour_space_tag);
    // A 16-bit value sits in the first two of the four value bytes in either byte order. A failed
    // read compares unequal too.
    if (!colour_space || tiff.Read16(*colour_space) != uncalibrated) return false;
    const std::optional<std::uint32_t> interop = SubIfd(tiff, *exif_ifd, interop_ifd_tag);
    const std::optional<std::size_t> index = interop ? tiff.EntryValue(*interop, interop_index_tag) : std::nullopt;
    if (!index || *index + 3 > tiff.Bytes().size()) return false;
    const auto bytes = tiff.Bytes();
    // The text and its closing zero fill four bytes, so they stand in the entry itself rather than
    // behind an offset.
    return bytes[*index] == 'R' && bytes[*index + 1] == '0' && bytes[*index + 2] == '3';
}
