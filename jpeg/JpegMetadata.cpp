#include "jpeg/JpegMetadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

constexpr std::string_view exif_signature("Exif\0\0", 6);
constexpr std::string_view icc_signature("ICC_PROFILE\0", 12);
constexpr std::string_view xmp_signature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view extended_xmp_signature("http://ns.adobe.com/xmp/extension/\0", 35);

bool StartsWith(const std::vector<std::uint8_t>& data, std::string_view signature)
{
    return data.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

constexpr std::uint8_t sos = 0xDA, eoi = 0xD9;

// Walks the segments from the start of a file; `read` fills a buffer and says whether it could.
template <class Read>
std::vector<JpegMarker> WalkMarkers(const Read& read)
{
    std::vector<JpegMarker> found;
    std::array<std::uint8_t, 2> soi{};
    if (!read(soi.data(), 2) || soi[0] != 0xFF || soi[1] != 0xD8) return found;
    for (;;) {
        std::array<std::uint8_t, 4> head{};
        if (!read(head.data(), 2) || head[0] != 0xFF) return found;
        while (head[1] == 0xFF)  // fill bytes
            if (!read(head.data() + 1, 1)) return found;
        const std::uint8_t code = head[1];
        if (code == sos || code == eoi) return found;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length field
        if (!read(head.data() + 2, 2)) return found;
        const std::size_t length = static_cast<std::size_t>(head[2]) << 8 | head[3];
        if (length < 2) return found;
        JpegMarker marker{code, std::vector<std::uint8_t>(length - 2)};
        if (!read(marker.data.data(), marker.data.size())) return found;
        if (code >= 0xE0 && code <= 0xEF && KindOf(marker) != MetadataKind::other) found.push_back(std::move(marker));
    }
}

// The TIFF structure inside an EXIF block: byte order, then IFD0 and its entries.
class Tiff {
public:
    explicit Tiff(std::vector<std::uint8_t>& exif) : bytes_(exif) {}

    // The offset of IFD0's orientation entry's value, if the block is sound enough to say.
    std::optional<std::size_t> OrientationValue(bool& readable)
    {
        readable = false;
        const std::size_t base = exif_signature.size();
        if (bytes_.size() < base + 8) return std::nullopt;
        if (bytes_[base] == 'I' && bytes_[base + 1] == 'I')
            little_ = true;
        else if (bytes_[base] == 'M' && bytes_[base + 1] == 'M')
            little_ = false;
        else
            return std::nullopt;
        if (Read16(base + 2) != 42) return std::nullopt;
        const std::size_t ifd = base + Read32(base + 4);
        if (ifd < base + 8 || ifd + 2 > bytes_.size()) return std::nullopt;
        const std::size_t entries = Read16(ifd);
        if (ifd + 2 + entries * 12 > bytes_.size()) return std::nullopt;
        readable = true;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t entry = ifd + 2 + i * 12;
            if (Read16(entry) != 0x0112) continue;
            // SHORT, one value, held in the entry itself.
            if (Read16(entry + 2) != 3 || Read32(entry + 4) != 1) readable = false;
            return readable ? std::optional<std::size_t>(entry + 8) : std::nullopt;
        }
        return std::nullopt;
    }

    std::uint32_t Read16(std::size_t at) const
    {
        return little_ ? bytes_[at] | bytes_[at + 1] << 8 : bytes_[at] << 8 | bytes_[at + 1];
    }
    void Write16(std::size_t at, std::uint32_t value)
    {
        bytes_[at + (little_ ? 0 : 1)] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[at + (little_ ? 1 : 0)] = static_cast<std::uint8_t>(value >> 8);
    }

private:
    std::uint32_t Read32(std::size_t at) const
    {
        return little_ ? Read16(at) | Read16(at + 2) << 16 : Read16(at) << 16 | Read16(at + 2);
    }

    std::vector<std::uint8_t>& bytes_;
    bool little_ = true;
};

}  // namespace

MetadataKind KindOf(const JpegMarker& marker)
{
    if (marker.code == 0xE1 && StartsWith(marker.data, exif_signature)) return MetadataKind::exif;
    if (marker.code == 0xE1 &&
        (StartsWith(marker.data, xmp_signature) || StartsWith(marker.data, extended_xmp_signature)))
        return MetadataKind::xmp;
    if (marker.code == 0xE2 && StartsWith(marker.data, icc_signature)) return MetadataKind::icc;
    return MetadataKind::other;
}

std::vector<JpegMarker> ReadMetadataMarkers(std::span<const std::uint8_t> file)
{
    std::size_t at = 0;
    return WalkMarkers([&](std::uint8_t* to, std::size_t count) {
        if (file.size() - at < count) return false;
        std::memcpy(to, file.data() + at, count);
        at += count;
        return true;
    });
}

std::vector<JpegMarker> ReadMetadataMarkers(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return WalkMarkers([&](std::uint8_t* to, std::size_t count) {
        return static_cast<bool>(in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count)));
    });
}

ExifOrientation OrientationOf(const JpegMarker& exif)
{
    std::vector<std::uint8_t> bytes = exif.data;
    Tiff tiff(bytes);
    bool readable = false;
    const std::optional<std::size_t> value = tiff.OrientationValue(readable);
    if (!readable) return {1, false};
    if (!value) return {1, true};
    const int orientation = static_cast<int>(tiff.Read16(*value));
    if (orientation < 1 || orientation > 8) return {1, false};
    return {orientation, true};
}

bool SetOrientation(JpegMarker& exif, int value)
{
    Tiff tiff(exif.data);
    bool readable = false;
    const std::optional<std::size_t> at = tiff.OrientationValue(readable);
    if (!at) return false;
    tiff.Write16(*at, static_cast<std::uint32_t>(value));
    return true;
}
