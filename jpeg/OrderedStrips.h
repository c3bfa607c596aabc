// Decoding a JPEG in strips on several threads (from an index of its MCU rows, or at its restart
// markers), its bands handed on in order from the calling thread, as one decoder hands them. The strips are short and
// few at a time: each is decoded whole into a buffer of its own, and at most as many as there are threads are in
// flight, within a fixed number of bytes, so that the memory does not grow with the photo.
#pragma once

#include "jpeg/JpegImage.h"  // BandAt, BandReady
#include "jpeg/McuRowIndex.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How an ordered decode ended: the rows handed on, the first warning of the strips that made
// them, and whether the walk stopped short of the rest (then the caller decodes the rows from
// rows_done on with one decoder of the file, which meets the data there as a whole decode does).
struct OrderedEnd {
    std::int32_t rows_done = 0;
    std::string warning;
    bool walk_stopped = false;
};

// The pixels of the strips in flight, whatever the photo's size, and the most strips at once:
// more would only make them shorter, each paying for its rows of context.
constexpr std::uint64_t ordered_in_flight_bytes = std::uint64_t{4} << 20;
constexpr int ordered_most_in_flight = 4;

// The first MCU row of each strip, on bands' edges, and the end: strips of two bands or more,
// as many rows as the strips in flight on `threads` threads (at most most_in_flight) hold in
// in_flight_bytes.
std::vector<std::int32_t> OrderedStripStarts(const CutLayout& layout, int threads,
                                             std::uint64_t in_flight_bytes = ordered_in_flight_bytes,
                                             int most_in_flight = ordered_most_in_flight);

// Makes the stream of the strip that hands on MCU rows [first_mcu_row, end_mcu_row), on the thread
// that decodes it; none where its data cannot be reached (the ordered decode stops there).
using MakeOrderedStrip =
    std::function<std::optional<StripStream>(std::int32_t first_mcu_row, std::int32_t end_mcu_row)>;

// Decodes the strips that `starts` gives (as OrderedStripStarts does) from the streams of
// make_strip (a strip without bytes of its own decodes `file`), on `threads` threads, each band
// copied into the room that band_at gives it and handed to band_ready from the calling thread, in
// order, until band_ready returns false. `abandon` is called before the threads are joined, so
// that none waits for data no longer wanted. Raises a strip's failure (EJPEG) once the bands above
// it are handed on.
OrderedEnd DecodeStripsInOrder(std::span<const std::uint8_t> file, const CutLayout& layout,
                               const std::vector<std::int32_t>& starts, int threads, const MakeOrderedStrip& make_strip,
                               const std::function<void()>& abandon, const BandAt& band_at, const BandReady& band_ready,
                               int most_in_flight = ordered_most_in_flight);

// Decodes the rows of the file that `index` was made of in the strips that OrderedStripStarts
// gives, on `threads` threads and the walk's, each band copied into the room that band_at gives
// it and handed to band_ready from the calling thread, in order, until band_ready returns false.
// Raises a strip's failure (EJPEG) once the bands above it are handed on.
OrderedEnd DecodeIndexedInOrder(McuRowIndex& index, int threads, const BandAt& band_at, const BandReady& band_ready,
                                std::uint64_t in_flight_bytes = ordered_in_flight_bytes,
                                int most_in_flight = ordered_most_in_flight);

// Decodes `file` (of width x height) at its restart markers as above; none, with nothing decoded,
// where they do not fall on MCU rows or give fewer than three strips. A warning is worded as a
// decode of the whole file words it.
std::optional<OrderedEnd> DecodeAtMarkersInOrder(std::span<const std::uint8_t> file, std::int32_t width,
                                                 std::int32_t height, int threads, const BandAt& band_at,
                                                 const BandReady& band_ready,
                                                 std::uint64_t in_flight_bytes = ordered_in_flight_bytes);
