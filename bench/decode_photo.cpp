// Decodes one photo through the image readers, band by band as the tool does, and throws the
// rows away: the readers' side of bench/formats_bench.sh.
//   decode_photo FILE
#include "base/Sizes.h"
#include "formats/ImageReader.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_photo FILE\n");
        return 2;
    }
    try {
        FileReader file(argv[1]);
        const std::unique_ptr<ImageReader> reader =
            OpenImage(ByteInput(file, UINT64_MAX), ReadLimits::ForPixels(std::uint64_t(1) << 30));
        const ImageInfo& info = reader->Info();
        constexpr std::int32_t band_rows = 64;
        std::vector<TColor32> band(static_cast<std::size_t>(info.width) * band_rows);
        TColor32 seen = 0;  // so that no row goes unused
        for (std::int32_t y = 0; y < info.height; y += band_rows) {
            reader->ReadRows(y, std::min(y + band_rows, info.height),
                             [&](std::int32_t row) { return band.data() + sizes::offset(row - y, info.width); });
            seen ^= band[0];
        }
        return seen == 0x12345678u ? 3 : 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode_photo: %s\n", e.what());
        return 1;
    }
}
