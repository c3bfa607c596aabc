/*
 * Cuts a baseline or extended sequential JPEG at restart markers into smaller JPEG streams that
 * can be decoded at the same time. ReadScanStart collects the header segments, and
 * FindRestartLayout adds the offsets of the entropy data at each MCU row that begins a restart
 * interval. PlanStrips and CutAroundWanted choose strip edges among those rows, and
 * MakeStripStream joins headers, a slice of entropy data and an end marker into one stream.
 * DecodeInStrips makes and decodes each stream as a part of RunParts. The layout is only read once
 * it is made, so the parts can share it.
 */
#include "jpeg/RestartStrips.h"

#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/RowParts.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr std::uint8_t marker_prefix = 0xFF;
constexpr std::uint8_t soi = 0xD8, eoi = 0xD9, sos = 0xDA, dri = 0xDD, first_rst = 0xD0, last_rst = 0xD7;
// APP0 and APP14 carry the JFIF and Adobe data from which libjpeg judges the colour space, so they
// stay in a strip's header while other application segments are dropped.
constexpr std::uint8_t app0 = 0xE0, app14 = 0xEE;

// The caller checks that both bytes lie within the data.
int BigEndian16(std::span<const std::uint8_t> file, std::size_t at)
{
    return (file[at] << 8) | file[at + 1];
}

// The frame facts that the layout needs, from a SOF0 or SOF1 segment's data.
struct FrameFacts {
    std::int32_t width = 0, height = 0;
    int components = 0;
    int max_h = 1, max_v = 1;
};

// The data starts after the segment's length: a precision byte, two bytes each of height and
// width, the component count, then three bytes a component. A height of zero, which JPEG allows
// when a later marker gives it, is refused.
bool ReadFrame(std::span<const std::uint8_t> data, FrameFacts& frame)
{
    if (data.size() < 6 || data[0] != 8) return false;  // 8-bit samples only
    frame.height = BigEndian16(data, 1);
    frame.width = BigEndian16(data, 3);
    frame.components = data[5];
    if (frame.width == 0 || frame.height == 0 || frame.components < 1 ||
        data.size() < 6 + 3 * static_cast<std::size_t>(frame.components))
        return false;
    for (int i = 0; i < frame.components; ++i) {
        // The second of a component's three bytes holds the horizontal factor in its high four
        // bits and the vertical in its low four: 0x21 is 2 across and 1 down.
        const int sampling = data[6 + 3 * static_cast<std::size_t>(i) + 1];
        frame.max_h = std::max(frame.max_h, sampling >> 4);
        frame.max_v = std::max(frame.max_v, sampling & 15);
    }
    return true;
}

// The restart markers of the entropy data from `start`: where each interval after the first
// starts (just after its marker), and where the data ends (at the end-of-image marker). False
// when the data ends otherwise, holds another marker, or numbers its markers out of turn.
bool FindRestarts(std::span<const std::uint8_t> file, std::size_t start, std::vector<std::size_t>& starts,
                  std::size_t& end)
{
    std::size_t at = start;
    int expected = 0;
    while (true) {
        // Entropy data holds 0xFF only before a stuffed zero, a fill byte or a marker, so the
        // bytes between can be skipped unread.
        const void* found = std::memchr(file.data() + at, marker_prefix, file.size() - at);
        if (!found) return false;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - file.data());
        std::size_t next = at + 1;
        while (next < file.size() && file[next] == marker_prefix) ++next;  // fill bytes
        if (next >= file.size()) return false;
        const std::uint8_t code = file[next];
        if (code == 0) {
            at = next + 1;  // a stuffed 0xFF data byte
        } else if (code >= first_rst && code <= last_rst) {
            // Markers count from 0 to 7 and round again, so one lost or repeated marker shows up
            // here.
            if (code != first_rst + expected) return false;
            expected = (expected + 1) % 8;
            starts.push_back(next + 1);
            at = next + 1;
        } else if (code == eoi) {
            // The end is the first 0xFF of the run, which leaves fill bytes before the end marker
            // out of the data.
            end = at;
            return true;
        } else {
            return false;
        }
    }
}

}  // namespace

std::optional<ScanStart> ReadScanStart(std::span<const std::uint8_t> file)
{
    if (file.size() < 4 || file[0] != marker_prefix || file[1] != soi) return std::nullopt;
    ScanStart scan;
    CutLayout& layout = scan.layout;
    layout.header = {marker_prefix, soi};
    FrameFacts frame;
    bool have_frame = false;
    std::size_t at = 2;
    while (true) {
        while (at < file.size() && file[at] == marker_prefix && at + 1 < file.size() && file[at + 1] == marker_prefix)
            ++at;  // fill bytes before a marker
        // A marker and its length field take four bytes, and both must be there before the length
        // is read.
        if (at + 4 > file.size() || file[at] != marker_prefix) return std::nullopt;
        const std::uint8_t code = file[at + 1];
        // The length counts its own two bytes but not the marker, so a segment spans length + 2
        // bytes and its data begins at offset 4. A length of 2 means no data.
        const int length = BigEndian16(file, at + 2);
        if (length < 2 || at + 2 + static_cast<std::size_t>(length) > file.size()) return std::nullopt;
        const auto segment = file.subspan(at, 2 + static_cast<std::size_t>(length));
        const auto data = segment.subspan(4);
        if (code == 0xC0 || code == 0xC1) {
            if (have_frame || !ReadFrame(data, frame)) return std::nullopt;
            have_frame = true;
            // Taken before the segment is appended: marker, length and precision take five bytes,
            // and the height follows. Straight after the start-of-image marker the field is at 2 +
            // 5 = 7.
            layout.height_field = layout.header.size() + 5;
        } else if (code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xC8) {
            return std::nullopt;  // progressive, lossless, hierarchical or arithmetic coding
        } else if (code == dri) {
            if (data.size() < 2) return std::nullopt;
            // A later DRI segment replaces the interval of an earlier one. The segment is also
            // copied to the header, so each strip's decoder expects markers at the same spacing.
            scan.restart_interval = BigEndian16(data, 0);
        } else if (code == sos) {
            // One scan of every component, interleaved; then the entropy data follows.
            if (!have_frame || data.empty() || data[0] != frame.components) return std::nullopt;
            // Kept apart from the header, because BeginStripStream puts it last, right before the
            // entropy data.
            layout.scan_header.assign(segment.begin(), segment.end());
            scan.data_start = at + segment.size();
            break;
        } else if ((code > app0 && code <= 0xEF && code != app14) || code == 0xFE) {
            at += segment.size();  // metadata and comments: no part of decoding
            continue;
        }
        // Quantization and Huffman tables come through here unparsed, in file order, along with
        // the frame.
        layout.header.insert(layout.header.end(), segment.begin(), segment.end());
        at += segment.size();
    }
    layout.width = frame.width;
    layout.height = frame.height;
    scan.components = frame.components;
    scan.max_h = frame.max_h;
    scan.max_v = frame.max_v;
    return scan;
}

std::optional<RestartLayout> FindRestartLayout(std::span<const std::uint8_t> file)
{
    std::optional<ScanStart> scan = ReadScanStart(file);
    // Greyscale rows are quantized, each after the one above it.
    if (!scan || scan->components < 3 || scan->restart_interval <= 0) return std::nullopt;
    RestartLayout layout;
    // Fills only the base part of the layout; the restart fields are set below.
    static_cast<CutLayout&>(layout) = std::move(scan->layout);
    layout.restart_interval = scan->restart_interval;
    layout.mcu_height = 8 * scan->max_v;
    const std::int64_t mcu_width = 8 * scan->max_h;
    // Partial MCUs at the right edge and the bottom count as whole ones. An image of 4000 x 3000
    // with 2 x 2 sampling has 250 MCUs a row and 188 MCU rows.
    const std::int64_t mcus_per_row = (layout.width + mcu_width - 1) / mcu_width;
    layout.mcu_rows = (layout.height + layout.mcu_height - 1) / layout.mcu_height;
    // The intervals that the scan must hold, the last perhaps short: 250 * 188 MCUs at 500 an
    // interval make 94.
    const std::int64_t intervals =
        (mcus_per_row * layout.mcu_rows + layout.restart_interval - 1) / layout.restart_interval;

    // The first interval has no marker before it, so it is entered by hand. Element i is then the
    // start of interval i, which the lookup below relies on.
    std::vector<std::size_t> starts{scan->data_start};
    if (!FindRestarts(file, scan->data_start, starts, layout.data_end)) return std::nullopt;
    // Markers missing or in excess: damaged data, which one decoder resynchronises as it can.
    if (static_cast<std::int64_t>(starts.size()) != intervals) return std::nullopt;
    for (std::int32_t row = 0; row < layout.mcu_rows; ++row) {
        const std::int64_t first_mcu = row * mcus_per_row;
        // A row can be cut only if its first MCU begins an interval. With 250 MCUs a row and an
        // interval of 100, row 1 starts at MCU 250 and is passed over, while row 2 starts at 500,
        // interval 5.
        if (first_mcu % layout.restart_interval != 0) continue;
        layout.cut_rows.push_back(row);
        layout.data_starts.push_back(starts[static_cast<std::size_t>(first_mcu / layout.restart_interval)]);
    }
    // Row 0 is always a cut, so a second one is needed to split anything.
    if (layout.cut_rows.size() < 2) return std::nullopt;
    return layout;
}

// With MCU rows 16 high, context [3, 9) and handed-on rows [4, 8) of a tall image, the stream's
// frame is 96 rows high: 16 are skipped, then 64 handed on from row 64. The image height caps both
// counts, as the last MCU row may be partial.
StripStream BeginStripStream(const CutLayout& layout, std::int32_t context_first, std::int32_t first_mcu_row,
                             std::int32_t end_mcu_row, std::int32_t context_end)
{
    StripStream strip;
    const std::int32_t context_first_row = context_first * layout.mcu_height;
    strip.skip_rows = first_mcu_row * layout.mcu_height - context_first_row;
    strip.first_row = first_mcu_row * layout.mcu_height;
    strip.rows = std::min(end_mcu_row * layout.mcu_height, layout.height) - strip.first_row;
    const std::int32_t frame_rows = std::min(context_end * layout.mcu_height, layout.height) - context_first_row;
    std::vector<std::uint8_t>& out = strip.bytes;
    out = layout.header;
    // Overwrites the copied frame height, high byte first, so that the decoder expects only this
    // strip's rows.
    out[layout.height_field] = static_cast<std::uint8_t>(frame_rows >> 8);
    out[layout.height_field + 1] = static_cast<std::uint8_t>(frame_rows);
    out.insert(out.end(), layout.scan_header.begin(), layout.scan_header.end());
    return strip;
}

StripStream MakeStripStream(std::span<const std::uint8_t> file, const RestartLayout& layout, std::int32_t first_mcu_row,
                            std::int32_t end_mcu_row)
{
    const auto& cuts = layout.cut_rows;
    const auto cut_index = [&](std::int32_t row) {
        // The index of the first cut at or after the row, or the number of cuts when there is
        // none.
        return static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), row) - cuts.begin());
    };
    // One MCU row of context above (from the cut before) and below (to the cut after the next row).
    const std::size_t first = cut_index(first_mcu_row);
    // The cut before may lie several MCU rows up. With cuts at every second row, strip [4, 8)
    // starts decoding at row 2, and skip_rows covers both extra rows.
    const std::size_t context_first = first == 0 ? 0 : first - 1;
    const std::int32_t context_end_row = std::min(end_mcu_row + 1, layout.mcu_rows);
    // Data can only end at a cut, so it may run past the context row. In the same example context
    // ends at row 9 but the data at row 10, and the frame height leaves the surplus undecoded.
    const std::size_t context_end = cut_index(context_end_row);
    const std::size_t data_begin = layout.data_starts[context_first];
    // A cut's data starts just after its two-byte marker, so stepping back 2 leaves that marker
    // out. Past the last cut the data runs to the end of the scan.
    const std::size_t data_end = context_end < cuts.size() ? layout.data_starts[context_end] - 2 : layout.data_end;

    StripStream strip = BeginStripStream(layout, cuts[context_first], first_mcu_row, end_mcu_row, context_end_row);
    std::vector<std::uint8_t>& out = strip.bytes;
    out.reserve(out.size() + (data_end - data_begin) + 2);
    const std::size_t data_at = out.size();
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(data_begin),
               file.begin() + static_cast<std::ptrdiff_t>(data_end));
    out.push_back(marker_prefix);
    out.push_back(eoi);
    // The decoder counts restart markers from 0 at the start of its stream. Only the markers at
    // cut rows are known here, so every marker of the copied data is numbered again in turn.
    int number = 0;
    // The bound keeps the end-of-image marker just appended out of the renumbering.
    for (std::size_t i = data_at; i + 1 < out.size() - 2; ++i) {
        if (out[i] != marker_prefix) continue;
        std::size_t next = i + 1;
        while (next < out.size() - 2 && out[next] == marker_prefix) ++next;
        if (out[next] >= first_rst && out[next] <= last_rst) {
            // Only the low bits of the code change, so offsets stay as they are: markers 5, 6, 7,
            // 0 become 0, 1, 2, 3.
            out[next] = static_cast<std::uint8_t>(first_rst + number);
            number = (number + 1) % 8;
        }
        // Moves past the code byte, so a stuffed zero or a marker is not looked at twice.
        i = next;
    }
    return strip;
}

namespace {

// Strips start on a band's edge, so that their bands are those of a whole decode.
std::vector<std::int32_t> CutsOnBandEdges(const CutLayout& layout)
{
    std::vector<std::int32_t> cuts;
    // The product is taken in 64 bits so that it cannot overflow.
    for (const std::int32_t row : layout.cut_rows)
        if (std::int64_t{row} * layout.mcu_height % band_rows == 0) cuts.push_back(row);
    return cuts;
}

}  // namespace

std::vector<std::int32_t> PlanStrips(const CutLayout& layout, int parts, std::int32_t first_row)
{
    const std::vector<std::int32_t> cuts = CutsOnBandEdges(layout);
    const std::int32_t first_mcu_row = std::max(first_row, 0) / layout.mcu_height;
    // The element before the upper bound is the last cut at or above the row. A negative first_row
    // counts as 0.
    const auto above = std::upper_bound(cuts.begin(), cuts.end(), first_mcu_row);
    std::vector<std::int32_t> starts{above == cuts.begin() ? 0 : *(above - 1)};
    const std::int64_t first = starts.back(), rows = layout.mcu_rows - first;
    for (int part = 1; part < parts; ++part) {
        // Even division of the remaining rows, then moved down to the next usable cut. For 188
        // rows in 4 parts the wanted rows are 47, 94 and 141; with cuts at every fourth row the
        // starts become 0, 48, 96 and 144.
        const auto wanted = static_cast<std::int32_t>(first + rows * part / parts);
        const auto nearest = std::lower_bound(cuts.begin(), cuts.end(), wanted);
        if (nearest == cuts.end()) break;
        // Parts that land on the same cut, or on the end, are dropped, so there may be fewer
        // strips than parts and none is empty.
        if (*nearest > starts.back() && *nearest < layout.mcu_rows) starts.push_back(*nearest);
    }
    starts.push_back(layout.mcu_rows);
    return starts;
}

std::vector<std::int32_t> CutAroundWanted(const CutLayout& layout, std::vector<std::int32_t> starts, WantedRows wanted)
{
    if (wanted.end <= wanted.first || layout.mcu_height <= 0 || starts.size() < 2) return starts;
    const std::vector<std::int32_t> cuts = CutsOnBandEdges(layout);
    const std::int32_t first_mcu_row = std::max(wanted.first, 0) / layout.mcu_height;
    // Rounded up, so that a partly wanted MCU row is included; 64 bits keep a very large end from
    // overflowing.
    const std::int32_t end_mcu_row =
        static_cast<std::int32_t>((std::int64_t{wanted.end} + layout.mcu_height - 1) / layout.mcu_height);
    // The wanted strip: from the cut at or above its first row to the one at or below its end.
    const auto above = std::upper_bound(cuts.begin(), cuts.end(), first_mcu_row);
    const auto below = std::lower_bound(cuts.begin(), cuts.end(), end_mcu_row);
    // Held within the planned range, so the plan's first start and its end do not move.
    const std::int32_t first = std::max(above == cuts.begin() ? 0 : *(above - 1), starts.front());
    const std::int32_t end = std::min(below == cuts.end() ? layout.mcu_rows : *below, starts.back());
    if (first >= end) return starts;
    // Edges strictly inside the wanted rows would split them. From starts 0, 48, 96, 144, 188 and
    // wanted MCU rows 90 to 100, with cuts at every fourth row, 96 goes and 88 and 100 come in.
    // The result can have up to two strips more than the plan.
    std::erase_if(starts, [&](std::int32_t start) { return start > first && start < end; });
    starts.push_back(first);
    starts.push_back(end);
    std::sort(starts.begin(), starts.end());
    // The new edges may equal existing ones, and a repeated start would make an empty strip.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

std::string DecodeInStrips(std::span<const std::uint8_t> file, const RestartLayout& layout, int parts,
                           const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first)
{
    // The layout is passed on as its CutLayout base; the lambda keeps the full type, since
    // MakeStripStream needs the data offsets.
    return DecodeInStrips(
        file, layout, CutAroundWanted(layout, PlanStrips(layout, parts, first_row), wanted_first),
        [&](std::int32_t first, std::int32_t end) { return MakeStripStream(file, layout, first, end); }, band_ready);
}

std::string DecodeInStrips(std::span<const std::uint8_t> file, const CutLayout& layout, int parts,
                           const MakeStrip& make_strip, const PartBandReady& band_ready, std::int32_t first_row)
{
    return DecodeInStrips(file, layout, PlanStrips(layout, parts, first_row), make_strip, band_ready);
}

std::string DecodeInStrips(std::span<const std::uint8_t> file, const CutLayout& layout,
                           const std::vector<std::int32_t>& starts, const MakeStrip& make_strip,
                           const PartBandReady& band_ready)
{
    // The last element is the end and not a strip, so starts must not be empty.
    const std::size_t count = starts.size() - 1;
    // Each strip's stream is made by the thread that decodes it, as it starts.
    const std::string warning = RunParts(count, [&](std::size_t i, std::atomic<bool>& stop) {
        const StripStream strip = make_strip(starts[i], starts[i + 1]);
        return DecodeStrip(file, strip, layout.width, layout.height, static_cast<int>(i), band_ready, stop);
    });
    if (warning.empty()) return {};
    // Decodes for the wording only when some strip warned, so a file without warnings does not pay
    // for it.
    return WholeDecodeWarning(file, layout);
}
