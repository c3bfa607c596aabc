// Decoding a JPEG in strips at once, one decoder a strip, where its restart markers allow it.
//
// After a restart marker the entropy decoder starts afresh: its DC predictions are reset and
// its bit buffer empty. Where such a marker falls at the start of a row of MCUs, the rows below
// it decode without the data above. A strip's stream is made of the file's tables and frame
// header (its height cut to the strip), then the entropy data of the strip's intervals with
// their markers numbered again from 0. Each strip decodes one MCU row more on each side than it
// hands on, so that the upsampler of its first and last rows sees the same neighbours as in a
// decode of the whole file: every pixel equals that decode's.
#pragma once

#include "jpeg/JpegImage.h"  // PartBandReady

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Where a file may be cut in strips, and the segments that each strip's stream starts with.
struct CutLayout {
    std::int32_t width = 0, height = 0;
    std::int32_t mcu_height = 0;  // pixel rows of one MCU row
    std::int32_t mcu_rows = 0;
    // The MCU rows where a strip may start, ascending, from 0.
    std::vector<std::int32_t> cut_rows;
    // The segments to copy before the scan, and the frame header's height field within them.
    std::vector<std::uint8_t> header;
    std::size_t height_field = 0;
    std::vector<std::uint8_t> scan_header;  // SOS segment, marker included
};

// The frame and scan of a file whose one sequential Huffman scan of 8-bit samples holds every
// component: the layout's segments and size (its MCU rows and cuts left to the caller), and
// where the entropy data starts; none for other files, or headers that do not parse.
struct ScanStart {
    CutLayout layout;
    int components = 0;
    int max_h = 1, max_v = 1;  // sampling factors
    int restart_interval = 0;  // MCUs, 0 for none
    std::size_t data_start = 0;
};
std::optional<ScanStart> ReadScanStart(std::span<const std::uint8_t> file);

// Only single-scan sequential Huffman files with restart markers and colour that is not
// quantized have one.
struct RestartLayout : CutLayout {
    // Where the entropy data of each cut row starts in the file (after its marker, or after the
    // scan header for row 0).
    std::vector<std::size_t> data_starts;
    std::size_t data_end = 0;  // where the scan's entropy data ends: the end-of-image marker
    int restart_interval = 0;  // MCUs
};

// The layout of `file`, a whole JPEG file in memory; none when it cannot be cut (no restart
// markers on MCU-row boundaries, progressive or arithmetic coding, more than one scan, a
// greyscale image, whose rows are quantized one after another, or data that does not parse).
std::optional<RestartLayout> FindRestartLayout(std::span<const std::uint8_t> file);

// The stream of a strip that hands on MCU rows [first_mcu_row, end_mcu_row); both must be cut
// rows (or end_mcu_row the last row). `skip_rows` is how many pixel rows it decodes before the
// first it hands on, `rows` how many it hands on. A strip without bytes of its own decodes the
// file itself, passing over its first skip_rows rows.
struct StripStream {
    std::vector<std::uint8_t> bytes;
    std::int32_t skip_rows = 0;
    std::int32_t first_row = 0;
    std::int32_t rows = 0;
};
StripStream MakeStripStream(std::span<const std::uint8_t> file, const RestartLayout& layout, std::int32_t first_mcu_row,
                            std::int32_t end_mcu_row);
// The rows of a strip that decodes MCU rows [context_first, context_end) and hands on
// [first_mcu_row, end_mcu_row) of them, its stream begun with the layout's segments (the
// frame's height cut to the rows decoded); the entropy data and end-of-image marker follow.
StripStream BeginStripStream(const CutLayout& layout, std::int32_t context_first, std::int32_t first_mcu_row,
                             std::int32_t end_mcu_row, std::int32_t context_end);
// Makes the stream of the strip that hands on MCU rows [first_mcu_row, end_mcu_row), on the
// thread that decodes it.
using MakeStrip = std::function<StripStream(std::int32_t first_mcu_row, std::int32_t end_mcu_row)>;

// Decodes one strip (or the file itself, where the strip has no stream of its own) and hands on
// its bands as `part`, until `stop` is set, which a receiver that does not go on sets. Returns the
// decoder's warning; raises EJPEG.
std::string DecodeStrip(std::span<const std::uint8_t> file, const StripStream& strip, std::int32_t width,
                        std::int32_t height, int part, const PartBandReady& band_ready, std::atomic<bool>& stop);
// Decodes one strip as above, all its rows straight into `rows` (strip.rows of width pixels).
std::string DecodeStripInto(std::span<const std::uint8_t> file, const StripStream& strip, std::int32_t width,
                            std::int32_t height, TColor32* rows);

// Splits the rows from the cut at or above `first_row` (a pixel row) into at most `parts`
// strips of about equal height, each starting on a band's edge: the first MCU row of each
// strip, and the end.
std::vector<std::int32_t> PlanStrips(const CutLayout& layout, int parts, std::int32_t first_row = 0);
// `starts` (as PlanStrips gives them) cut again on bands' edges, so that the MCU rows holding the
// `wanted` pixel rows make a strip of their own, as small as the cuts allow.
std::vector<std::int32_t> CutAroundWanted(const CutLayout& layout, std::vector<std::int32_t> starts, WantedRows wanted);

// Decodes the rows of `file` from the strip that holds `first_row` on, in the strips that
// PlanStrips gives, each on a thread of its own (the first on the calling thread), handing each
// part's bands (those of a whole decode) to band_ready from that part's thread, in order within
// a part. Raises the first part's failure (EJPEG) once every part has stopped; the others stop
// at their next band once one has failed. Returns libjpeg's first warning, the upper strips'
// first, or empty.
std::string DecodeInStrips(std::span<const std::uint8_t> file, const RestartLayout& layout, int parts,
                           const PartBandReady& band_ready, std::int32_t first_row = 0, WantedRows wanted_first = {});
// As above, with the strips' streams from make_strip. A warning in any strip is worded as a
// decode of the whole file words it.
std::string DecodeInStrips(std::span<const std::uint8_t> file, const CutLayout& layout, int parts,
                           const MakeStrip& make_strip, const PartBandReady& band_ready, std::int32_t first_row = 0);
// As above, in the strips that `starts` gives (as PlanStrips does: the first MCU row of each, and
// the end).
std::string DecodeInStrips(std::span<const std::uint8_t> file, const CutLayout& layout,
                           const std::vector<std::int32_t>& starts, const MakeStrip& make_strip,
                           const PartBandReady& band_ready);

// The first warning of a decode of the whole file, for strips whose warnings name their markers
// as numbered again.
std::string WholeDecodeWarning(std::span<const std::uint8_t> file, const CutLayout& layout);
