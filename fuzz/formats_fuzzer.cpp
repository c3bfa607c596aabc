// libFuzzer target for one of the image readers, chosen by FUZZED_FORMAT: any bytes after the
// format's signature, through the headers, the metadata and every row in bands. EImageRead and
// the other errors of the program's own kinds are fine; crashes, leaks, hangs and sanitizer
// reports are not.
#include "base/Sizes.h"
#include "formats/ImageReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::string_view Signature(ImageFormat format)
{
    using namespace std::string_view_literals;
    switch (format) {
    case ImageFormat::png:
        return "\x89PNG\r\n\x1a\n"sv;
    case ImageFormat::tiff:
        return "II*\0"sv;
    case ImageFormat::webp:
        return "RIFF\0\0\0\0WEBP"sv;
    case ImageFormat::heic:
        return "\0\0\0\x18"
               "ftypheic\0\0\0\0mif1heic"sv;
    case ImageFormat::avif:
        return "\0\0\0\x18"
               "ftypavif\0\0\0\0mif1avif"sv;
    default:
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view signature = Signature(FUZZED_FORMAT);
    std::vector<std::uint8_t> bytes(data, data + size);
    // Inputs that begin as the format does are taken as they are, so that seeds stay whole.
    if (FormatOf(bytes) != FUZZED_FORMAT) bytes.insert(bytes.begin(), signature.begin(), signature.end());
    try {
        const std::unique_ptr<ImageReader> reader = OpenImage(ByteInput(bytes), ReadLimits::ForPixels(1u << 22));
        const ImageInfo& info = reader->Info();
        std::vector<TColor32> band(static_cast<std::size_t>(info.width) * 16);
        for (std::int32_t y = 0; y < info.height; y += 16)
            reader->ReadRows(y, std::min(y + 16, info.height),
                             [&](std::int32_t row) { return band.data() + sizes::offset(row - y, info.width); });
    } catch (const Exception&) {
    }
    return 0;
}
