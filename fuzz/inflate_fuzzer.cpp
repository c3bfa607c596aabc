// libFuzzer target for the inflater, against zlib: any bytes as a raw deflate stream, pulled in
// pieces whose sizes the first byte gives, and read on one thread or, where its top bit is set,
// on three in small pieces. Where zlib reads the stream to its end, the inflater must give the
// same bytes and end there too; where zlib fails, the inflater must not end well.
// EInflate is fine; a difference, a crash, a hang or a sanitizer report is not.
#include "formats/Inflate.h"
#include "formats/InflateParallel.h"
#include "tests/formats/ZlibReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t most_made = 1 << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t pull = 1 + data[0] % 64;
    const bool parallel = (data[0] & 0x80) != 0;
    ++data, --size;
    const zlib_reading::Outcome zlib = zlib_reading::Inflated(std::span(data, size), most_made);
    if (zlib.made.size() >= most_made) return 0;
    std::size_t at = 0;
    const auto pull_pieces = [&] {
        const std::size_t n = std::min(pull, size - at);
        at += n;
        return std::span(data + at - n, n);
    };
    const auto read = [&](auto& inflater) {
        std::vector<std::uint8_t> made, piece(1 << 16);
        try {
            for (std::size_t got = piece.size(); got == piece.size() && made.size() <= most_made;) {
                got = inflater.Read(piece);
                made.insert(made.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
            }
        } catch (const EInflate&) {
            if (zlib.ended) std::abort();
            return;
        }
        if (inflater.Ended() != zlib.ended || (zlib.ended && made != zlib.made)) std::abort();
    };
    if (parallel) {
        ParallelInflater inflater(pull_pieces, 3, 512);
        read(inflater);
    } else {
        Inflater inflater(pull_pieces);
        read(inflater);
    }
    return 0;
}
