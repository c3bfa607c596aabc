#include "jpeg/JpegMetadata.h"

#include "base/Errors.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

// The TIFF structure inside an EXIF block: its byte order and IFD0's entries, each 12 bytes:
// tag, type, count, and the value itself when it fits in 4 bytes.
class Tiff {
public:
    explicit Tiff(std::span<const std::uint8_t> exif) : bytes_(exif)
    {
        const std::size_t base = exif_signature.size();
        if (bytes_.size() < base + 8) return;
        if (bytes_[base] == 'I' && bytes_[base + 1] == 'I')
            little_ = true;
        else if (bytes_[base] == 'M' && bytes_[base + 1] == 'M')
            little_ = false;
        else
            return;
        if (Read16(base + 2) != 42) return;
        const std::uint64_t ifd = base + std::uint64_t{Read32(base + 4)};
        if (ifd < base + 8 || ifd + 2 > bytes_.size()) return;
        ifd_ = static_cast<std::size_t>(ifd);
        entries_ = Read16(*ifd_);
    }

    // A sound header, and IFD0 holds every entry that it counts.
    bool Readable() const { return ifd_ && *ifd_ + 2 + entries_ * 12 <= bytes_.size(); }

    // Where IFD0's orientation entries start, in order; of a damaged IFD0, those inside the block.
    std::vector<std::size_t> OrientationEntries() const
    {
        std::vector<std::size_t> found;
        if (!ifd_) return found;
        for (std::size_t i = 0; i < entries_; ++i) {
            const std::size_t entry = *ifd_ + 2 + i * 12;
            if (entry + 12 > bytes_.size()) break;
            if (Read16(entry) == orientation_tag) found.push_back(entry);
        }
        return found;
    }

    // One SHORT, held in the entry itself: how the orientation is stored.
    bool HoldsOneShort(std::size_t entry) const { return Read16(entry + 2) == short_type && Read32(entry + 4) == 1; }

    std::uint32_t Read16(std::size_t at) const
    {
        const std::uint32_t first = bytes_[at], second = bytes_[at + 1];
        return little_ ? first | second << 8 : first << 8 | second;
    }

    // Writes `size` bytes of `value` at `at` into `bytes`, the block this was made from.
    void Put(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value, std::size_t size) const
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes[at + (little_ ? i : size - 1 - i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    static constexpr std::uint32_t orientation_tag = 0x0112, short_type = 3;

private:
    std::uint32_t Read32(std::size_t at) const
    {
        return little_ ? Read16(at) | Read16(at + 2) << 16 : Read16(at) << 16 | Read16(at + 2);
    }

    std::span<const std::uint8_t> bytes_;
    bool little_ = true;
    std::optional<std::size_t> ifd_;
    std::size_t entries_ = 0;
};

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t SkipXmlSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsXmlSpace(text[at])) ++at;
    return at;
}

// Enough of XML's name characters to tell where a prefix or a name ends.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The end of the quoted value that starts at `at` (its quote), or npos.
std::size_t QuotedEnd(std::string_view text, std::size_t at)
{
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::string_view::npos;
    return text.find(text[at], at + 1);
}

// The prefixes that an XMP packet binds to the TIFF namespace, where Orientation lives (nearly
// always "tiff").
std::vector<std::string_view> TiffPrefixes(std::string_view packet)
{
    constexpr std::string_view declaration = "xmlns:", tiff_namespace = "http://ns.adobe.com/tiff/1.0/";
    std::vector<std::string_view> prefixes;
    for (std::size_t at = packet.find(declaration); at != std::string_view::npos;
         at = packet.find(declaration, at + 1)) {
        const std::size_t name = at + declaration.size();
        std::size_t name_end = name;
        while (name_end < packet.size() && IsNameChar(packet[name_end])) ++name_end;
        std::size_t value = SkipXmlSpace(packet, name_end);
        if (value >= packet.size() || packet[value] != '=') continue;
        value = SkipXmlSpace(packet, value + 1);
        const std::size_t value_end = QuotedEnd(packet, value);
        if (value_end == std::string_view::npos) continue;
        if (packet.substr(value + 1, value_end - value - 1) == tiff_namespace)
            prefixes.push_back(packet.substr(name, name_end - name));
    }
    // Each description usually declares the namespace again.
    std::sort(prefixes.begin(), prefixes.end());
    prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
    return prefixes;
}

// Where the values of the orientation properties lie in an XMP packet, as attributes
// (tiff:Orientation="6") or as elements (<tiff:Orientation>6</tiff:Orientation>): pairs of
// start and length, in order.
std::vector<std::pair<std::size_t, std::size_t>> XmpOrientationValues(std::string_view packet)
{
    std::vector<std::pair<std::size_t, std::size_t>> values;
    for (const std::string_view prefix : TiffPrefixes(packet)) {
        const std::string name = std::string(prefix) + ":Orientation";
        for (std::size_t at = packet.find(name); at != std::string_view::npos; at = packet.find(name, at + 1)) {
            const std::size_t after = at + name.size();
            if (at == 0 || (after < packet.size() && IsNameChar(packet[after]))) continue;
            if (packet[at - 1] == '<') {
                const std::size_t open_end = packet.find('>', after);
                if (open_end == std::string_view::npos || packet[open_end - 1] == '/') continue;
                const std::size_t content_end = packet.find('<', open_end + 1);
                if (content_end == std::string_view::npos || packet.substr(content_end, name.size() + 2) != "</" + name)
                    continue;
                values.emplace_back(open_end + 1, content_end - open_end - 1);
            } else if (IsXmlSpace(packet[at - 1])) {
                const std::size_t equals = SkipXmlSpace(packet, after);
                if (equals >= packet.size() || packet[equals] != '=') continue;
                const std::size_t quote = SkipXmlSpace(packet, equals + 1);
                const std::size_t quote_end = QuotedEnd(packet, quote);
                if (quote_end == std::string_view::npos) continue;
                values.emplace_back(quote + 1, quote_end - quote - 1);
            }
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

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

bool Keeps(MetadataToKeep keep, const JpegMarker& marker, const std::vector<JpegMarker>& kept)
{
    const MetadataKind kind = KindOf(marker);
    if (keep == MetadataToKeep::all) return kind != MetadataKind::other;
    if (keep == MetadataToKeep::none || kind == MetadataKind::xmp || kind == MetadataKind::other) return false;
    // The orientation is read from the first EXIF block alone.
    return kind == MetadataKind::icc || std::none_of(kept.begin(), kept.end(), [](const JpegMarker& one) {
               return KindOf(one) == MetadataKind::exif;
           });
}

ExifOrientation OrientationOf(const JpegMarker& exif)
{
    const Tiff tiff(exif.data);
    if (!tiff.Readable()) return {1, false};
    const std::vector<std::size_t> entries = tiff.OrientationEntries();
    if (entries.empty()) return {1, true};
    const std::size_t first = entries.front();
    if (!tiff.HoldsOneShort(first)) return {1, false};
    const int orientation = static_cast<int>(tiff.Read16(first + 8));
    if (orientation < 1 || orientation > 8) return {1, false};
    return {orientation, true};
}

bool SetOrientation(JpegMarker& exif, int value)
{
    const Tiff tiff(exif.data);
    const std::vector<std::size_t> entries = tiff.OrientationEntries();
    for (const std::size_t entry : entries) {
        if (!tiff.HoldsOneShort(entry)) {
            tiff.Put(exif.data, entry + 2, Tiff::short_type, 2);
            tiff.Put(exif.data, entry + 4, 1, 4);
            tiff.Put(exif.data, entry + 10, 0, 2);
        }
        tiff.Put(exif.data, entry + 8, static_cast<std::uint32_t>(value), 2);
    }
    return !entries.empty();
}

void MarkUpright(std::vector<JpegMarker>& markers)
{
    for (JpegMarker& marker : markers) {
        if (KindOf(marker) == MetadataKind::exif) SetOrientation(marker, 1);
        // An extended XMP packet is left alone: its checksum covers every byte of it.
        if (marker.code != 0xE1 || !StartsWith(marker.data, xmp_signature)) continue;
        const std::string_view packet(reinterpret_cast<const char*>(marker.data.data()) + xmp_signature.size(),
                                      marker.data.size() - xmp_signature.size());
        std::vector<std::uint8_t> upright(marker.data.begin(), marker.data.begin() + xmp_signature.size());
        std::size_t copied = 0;
        for (const auto& [start, length] : XmpOrientationValues(packet)) {
            // An empty value says nothing to correct, and writing one would grow a packet that
            // may already fill its marker.
            if (start < copied || length == 0) continue;
            upright.insert(upright.end(), packet.begin() + copied, packet.begin() + start);
            upright.push_back('1');
            copied = start + length;
        }
        upright.insert(upright.end(), packet.begin() + copied, packet.end());
        marker.data = std::move(upright);
    }
}

namespace {

constexpr std::size_t icc_part_number = icc_signature.size(), icc_part_bytes = icc_signature.size() + 2;

// The ICC markers by their part number, from 1; others and those too short to number left out.
std::vector<const JpegMarker*> IccPartsInOrder(const std::vector<JpegMarker>& markers)
{
    std::vector<const JpegMarker*> parts;
    for (const JpegMarker& marker : markers)
        if (KindOf(marker) == MetadataKind::icc && marker.data.size() >= icc_part_bytes) parts.push_back(&marker);
    std::stable_sort(parts.begin(), parts.end(), [](const JpegMarker* one, const JpegMarker* other) {
        return one->data[icc_part_number] < other->data[icc_part_number];
    });
    return parts;
}

// The bytes of parts 1, 2, 3... joined for as long as they follow on; `complete` when they are
// every part that the first one counts, each once.
std::vector<std::uint8_t> JoinedParts(const std::vector<JpegMarker>& markers, bool& complete)
{
    std::vector<std::uint8_t> joined;
    const std::vector<const JpegMarker*> parts = IccPartsInOrder(markers);
    std::size_t next = 1;
    for (const JpegMarker* part : parts) {
        if (part->data[icc_part_number] != next) break;
        joined.insert(joined.end(), part->data.begin() + icc_part_bytes, part->data.end());
        ++next;
    }
    const std::size_t count = parts.empty() ? 0 : parts.front()->data[icc_part_number + 1];
    complete = next > 1 && next - 1 == count && parts.size() == count;
    return joined;
}

}  // namespace

std::vector<std::uint8_t> JoinedProfile(const std::vector<JpegMarker>& markers)
{
    bool complete = false;
    std::vector<std::uint8_t> joined = JoinedParts(markers, complete);
    if (!complete) joined.clear();
    return joined;
}

std::vector<JpegMarker> ProfileMarkers(const std::vector<std::uint8_t>& profile)
{
    constexpr std::size_t part_bytes = 65519;  // a marker's 65533 bytes, less the part's header
    const std::size_t parts = (profile.size() + part_bytes - 1) / part_bytes;
    if (parts > 255) throw Exception("the ICC profile is too large for a JPEG file");
    std::vector<JpegMarker> markers;
    for (std::size_t part = 0; part < parts; ++part) {
        JpegMarker marker{0xE2, {icc_signature.begin(), icc_signature.end()}};
        marker.data.push_back(static_cast<std::uint8_t>(part + 1));
        marker.data.push_back(static_cast<std::uint8_t>(parts));
        const auto from = profile.begin() + static_cast<std::ptrdiff_t>(part * part_bytes);
        const auto to =
            profile.begin() + static_cast<std::ptrdiff_t>(std::min(profile.size(), (part + 1) * part_bytes));
        marker.data.insert(marker.data.end(), from, to);
        markers.push_back(std::move(marker));
    }
    return markers;
}

ProfileColours ProfileColoursOf(const std::vector<JpegMarker>& markers)
{
    const bool has_profile = std::any_of(markers.begin(), markers.end(),
                                         [](const JpegMarker& marker) { return KindOf(marker) == MetadataKind::icc; });
    if (!has_profile) return ProfileColours::none;
    // The header may be split over the first parts: it is read from them joined.
    bool complete = false;
    const std::vector<std::uint8_t> joined = JoinedParts(markers, complete);
    constexpr std::size_t colour_space = 16;
    if (joined.size() < colour_space + 4) return ProfileColours::other;
    const std::string_view signature(reinterpret_cast<const char*>(joined.data()) + colour_space, 4);
    if (signature == "RGB ") return ProfileColours::rgb;
    if (signature == "CMYK") return ProfileColours::cmyk;
    if (signature == "GRAY") return ProfileColours::grey;
    return ProfileColours::other;
}
