// libFuzzer target: the metadata rewriter. The input is a run of markers, each a byte that picks
// its code and signature, two bytes of length and its bytes; they are read, made upright and
// joined as the tool does. Besides crashes and sanitizer reports, a rewrite that grows a marker
// or leaves an orientation other than 1 is a finding.
#include "jpeg/JpegMetadata.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

struct Kind {
    std::uint8_t code;
    std::string_view signature;
};
constexpr Kind kinds[] = {
    {0xE1, std::string_view("Exif\0\0", 6)},
    {0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)},
    {0xE1, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35)},
    {0xE2, std::string_view("ICC_PROFILE\0", 12)},
    {0xE1, {}},
    {0xE2, {}},
};

std::vector<JpegMarker> Markers(const std::uint8_t* data, std::size_t size)
{
    std::vector<JpegMarker> markers;
    for (std::size_t at = 0; at + 3 <= size;) {
        const Kind& kind = kinds[data[at] % std::size(kinds)];
        const std::size_t length = std::size_t{data[at + 1]} << 8 | data[at + 2];
        at += 3;
        const std::size_t taken = std::min(length, size - at);
        JpegMarker marker{kind.code, {kind.signature.begin(), kind.signature.end()}};
        marker.data.insert(marker.data.end(), data + at, data + at + taken);
        if (marker.data.size() > 65533) marker.data.resize(65533);
        markers.push_back(std::move(marker));
        at += taken;
    }
    return markers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<JpegMarker> markers = Markers(data, size);
    std::vector<JpegMarker> upright = markers;
    MarkUpright(upright);
    std::vector<JpegMarker> kept;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (upright[i].data.size() > markers[i].data.size()) __builtin_trap();
        if (KindOf(markers[i]) != MetadataKind::exif) continue;
        const ExifOrientation before = OrientationOf(markers[i]), after = OrientationOf(upright[i]);
        if (before.readable && after.value != 1) __builtin_trap();
        JpegMarker set = markers[i];
        if (SetOrientation(set, 3) && set.data.size() != markers[i].data.size()) __builtin_trap();
    }
    for (const JpegMarker& marker : markers)
        if (Keeps(MetadataToKeep::orientation_and_profile, marker, kept)) kept.push_back(marker);
    const std::vector<std::uint8_t> profile = JoinedProfile(markers);
    std::size_t parts = 0;
    for (const JpegMarker& marker : markers) parts += marker.data.size();
    if (profile.size() > parts) __builtin_trap();
    if (!profile.empty() && ProfileColoursOf(markers) == ProfileColours::none) __builtin_trap();
    return 0;
}
