// zlib's reading of a raw deflate stream, which the inflater is held to: what it makes, and
// whether the stream ends well. For the tests and the inflater's fuzzer; needs only zlib.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zlib_reading {

struct Outcome {
    std::vector<std::uint8_t> made;
    bool ended = false;
    bool operator==(const Outcome&) const = default;
};

// Stops once `most` bytes are made.
inline Outcome Inflated(std::span<const std::uint8_t> stream, std::size_t most = SIZE_MAX)
{
    z_stream z{};
    inflateInit2(&z, -15);
    Outcome outcome;
    std::vector<std::uint8_t> piece(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    for (int result = Z_OK; result == Z_OK && outcome.made.size() < most;) {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        outcome.made.insert(outcome.made.end(), piece.begin(), piece.end() - z.avail_out);
        outcome.ended = result == Z_STREAM_END;
    }
    inflateEnd(&z);
    return outcome;
}

}  // namespace zlib_reading
