// libFuzzer target: any bytes through loading and drawing, with both pixel formats, and through
// decoding in bands; and through the metadata readers, as the markers a file holds and as the
// body of an EXIF block, an XMP packet and an ICC profile. Errors of the program's own kinds are
// fine; crashes, leaks, hangs and sanitizer reports are not.
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

void ReadMetadata(std::vector<JpegMarker> markers)
{
    for (const JpegMarker& marker : markers)
        if (KindOf(marker) == MetadataKind::exif) OrientationOf(marker);
    ProfileColoursOf(markers);
    MarkUpright(markers);
}

JpegMarker Marker(std::uint8_t code, std::string_view signature, const std::uint8_t* data, std::size_t size)
{
    JpegMarker marker{code, {signature.begin(), signature.end()}};
    marker.data.insert(marker.data.end(), data, data + size);
    return marker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadMetadata({Marker(0xE1, std::string_view("Exif\0\0", 6), data, size),
                  Marker(0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29), data, size),
                  Marker(0xE2, std::string_view("ICC_PROFILE\0\1\1", 14), data, size)});
    for (const bool low_colour : {false, true}) {
        SetLowColourScreen(low_colour);
        try {
            TJPEGImage jpeg;
            jpeg.KeepMetadata(MetadataToKeep::all);
            jpeg.LoadFromMemory({data, data + size});
            ReadMetadata(jpeg.Metadata());
            // The program refuses frames too large for its memory before decoding; this limit
            // stands for it, low enough that a frame within it decodes three times well inside
            // the time limit even with sanitizers on a busy machine. What takes longer or more
            // memory is a finding.
            if (std::int64_t{jpeg.Width()} * jpeg.Height() > 1'000'000) return 0;
            TBitmap32 target;
            std::int32_t next_row = 0;
            jpeg.DrawTo(target, [&](std::int32_t first, std::int32_t end) {
                if (first != next_row || end <= first || end > target.Height()) __builtin_trap();
                next_row = end;
            });
            if (!low_colour) {
                std::uint32_t sum = 0;
                jpeg.DecodeBands([&](std::int32_t, std::int32_t count, const TColor32* rows) {
                    for (std::int32_t i = 0; i < count * jpeg.Width(); ++i) sum += rows[i];
                    return true;
                });
                if (sum == 1) return 0;  // keeps the reads
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
