// Decoding a JPEG without restart markers in parts at once, one decoder a part. Each decoder
// but the first reads the data of the rows above its part and passes over them without making
// their pixels, which costs a share of decoding them (pass_over_percent): upper parts take more
// rows, so that all parts end together.
#pragma once

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegImage.h"  // PartBandReady, band_rows

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The time of passing over rows (jpeg_skip_scanlines) against decoding them and handing them
// on, in percent. Measured on 12 and 24 MP photos, plain and grainy: passing over takes 58-59 %
// of the decoder's own time (bench/jpeg_bench's RowsOfOneDecoder), and about 50 % of a decoded
// band's time once its receiver has worked on it (the tool's -s scans each band in its part).
constexpr int pass_over_percent = 50;

// The first row of each of up to `parts` parts of rows [first_row, height), ascending on a
// band's edge, then `height`: the rows where decoders that each pass over the rows above their
// part end together. first_row is rounded down to a band's edge; parts that would be empty
// are left out.
std::vector<std::int32_t> PartStarts(std::int32_t height, std::int32_t first_row, int parts);

// How many parts of rows [first_row, height) to decode on at most `cores` cores: more only
// while each makes the decode at least 2 % sooner, and each part of four bands or more.
int PartsThatPay(std::int32_t height, std::int32_t first_row, int cores);

// Runs decode_part(part, stop) for parts [0, count) at once, each on a thread of its own (the
// first on the calling thread, or the parts left there where the system refuses threads); a
// part that fails sets `stop` for the others, and parts not begun by then are not begun. Raises
// the uppermost part's failure once every part has stopped; returns the first warning that the
// parts returned, in their order, or empty.
using DecodeOnePart = std::function<std::string(std::size_t part, std::atomic<bool>& stop)>;
std::string RunParts(std::size_t count, const DecodeOnePart& decode_part);

// Decodes the parts that `starts` gives (PartStarts), each with the started decoder that
// new_decoder(part) makes, on a thread of its own (the first on the calling thread, or the
// parts left there where the system refuses threads), handing each part's bands to band_ready
// from its thread, in order within a part. Once band_ready returns false, no part hands on
// another band. Raises the uppermost part's failure once every part has stopped. Returns
// libjpeg's first warning, the upper parts' first (each decoder reads the data above its part
// too), or empty.
using NewPartDecoder = std::function<std::unique_ptr<JpegDecoder>(int part)>;
std::string DecodeRowParts(const std::vector<std::int32_t>& starts, std::int32_t width,
                           const NewPartDecoder& new_decoder, const PartBandReady& band_ready);
