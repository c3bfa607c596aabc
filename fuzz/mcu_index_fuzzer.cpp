// libFuzzer target: any bytes through the index of MCU rows and the strips made from it, against
// one decoder of the whole file. Where that decoder reads the file without failing, the strips
// must give its pixels and its warning; errors of the program's own kinds are fine otherwise.
#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/McuRowIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace {

// The pixels and warning of one decoder, or none where it fails.
bool DecodeWhole(std::span<const std::uint8_t> file, std::vector<TColor32>& pixels, std::string& warning)
{
    try {
        JpegDecoder decoder(file);
        const JpegFrame& frame = decoder.Frame();
        if (sizes::pixels(frame.height, frame.width) > (std::size_t{1} << 22)) return false;
        decoder.Start(false);
        pixels.resize(sizes::pixels(frame.height, frame.width));
        decoder.ReadRows(0, frame.height,
                         [&](std::int32_t y) { return pixels.data() + sizes::pixels(y, frame.width); });
        decoder.Finish();
        warning = decoder.Warning();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const int parts = 1 + (data[0] & 0x7F) % 8;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    std::vector<TColor32> whole;
    std::string whole_warning;
    if (!DecodeWhole(file, whole, whole_warning)) return 0;
    // The first byte's top bit: the stuffing undone where the file lies.
    std::unique_ptr<McuRowIndex> index =
        data[0] & 0x80 ? McuRowIndex::PrepareInPlace({file.begin(), file.end()}) : McuRowIndex::Prepare(file);
    if (!index) return 0;
    const std::int32_t width = index->Layout().width;
    std::vector<TColor32> strips(whole.size());
    std::mutex lock;
    const std::string warning = DecodeInIndexedStrips(
        file, *index, parts, [&](int, std::int32_t first, std::int32_t count, const TColor32* rows) {
            const std::lock_guard guard(lock);
            std::copy_n(rows, sizes::pixels(count, width), strips.begin() + static_cast<std::ptrdiff_t>(first) * width);
            return true;
        });
    if (strips != whole || warning != whole_warning) std::abort();
    return 0;
}
