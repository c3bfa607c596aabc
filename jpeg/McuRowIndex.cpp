#include "jpeg/McuRowIndex.h"

#include "jpeg/BaselineCoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <cmath>

namespace {

constexpr int fast_bits = 11;         // of the codes looked up in one step
constexpr std::size_t padding = 512;  // zero bytes after the data: more than one block's bits
constexpr std::int32_t most_dc = 1 << 15;
// The walk's time against decoding the rows and handing them on, in percent: 27 ms against
// 95 ms on the 24 MP photo.
constexpr int walk_percent = 30;

int BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (bytes[at] << 8) | bytes[at + 1];
}

// A DC difference's extra bits as the value they stand for.
int Extend(std::uint32_t bits, int size)
{
    return bits < (1u << (size - 1)) ? static_cast<int>(bits) - (1 << size) + 1 : static_cast<int>(bits);
}

// A step is what one code and its extra bits make: the bits they take (bits 0-4) and, for DC,
// the difference's size (bits 5-9), or for AC the coefficients advanced over (0 for the end of
// the block). An AC lookup also holds the run of whole codes that the bits looked up make, with
// the bits they take (10-13), the coefficients they advance over (14-21) and whether they end
// the block (22): passed over at once where the block cannot end inside them.
constexpr std::uint32_t step_bits = 31, run_ends_block = 1u << 22;
// The lookup of the bits that `word` starts with.
constexpr std::size_t FastIndex(std::uint64_t word)
{
    return static_cast<std::size_t>(word >> (64 - fast_bits));
}
constexpr std::uint32_t StepSize(std::uint32_t step)
{
    return step & step_bits;
}
constexpr std::uint32_t StepValue(std::uint32_t step)
{
    return (step >> 5) & 31;
}
constexpr std::uint32_t RunSize(std::uint32_t step)
{
    return (step >> 10) & 15;
}
constexpr std::uint32_t RunAdvance(std::uint32_t step)
{
    return (step >> 14) & 0xFF;
}

}  // namespace

// One Huffman table, as libjpeg derives it.
struct McuRowIndex::Table {
    bool dc = false;
    std::array<std::uint32_t, 1 << fast_bits> fast{};  // by the next fast_bits bits; 0: longer
    std::array<std::int32_t, 17> max_code{};           // by length; -1 for none
    std::array<std::int32_t, 17> offset{};
    std::array<std::uint8_t, 256> symbols{};
    baseline::HuffmanCodes codes;

    std::uint32_t StepOf(int symbol, int length) const
    {
        if (dc) return static_cast<std::uint32_t>(length | (symbol << 5));
        const int run = symbol >> 4, size = symbol & 15;
        if (size != 0) return static_cast<std::uint32_t>((length + size) | ((run + 1) << 5));
        return static_cast<std::uint32_t>(length | (run == 15 ? 16 << 5 : 0));  // zero run, or end
    }
    // From a DHT's 16 counts and its symbols; false where libjpeg would refuse the table.
    bool Build(std::span<const std::uint8_t> counts, std::span<const std::uint8_t> values)
    {
        std::copy(values.begin(), values.end(), symbols.begin());
        std::array<std::uint8_t, 17> all_counts{};
        std::copy(counts.begin(), counts.end(), all_counts.begin() + 1);
        std::uint32_t code = 0;
        std::int32_t next = 0;
        for (int length = 1; length <= 16; ++length) {
            const int count = all_counts[static_cast<std::size_t>(length)];
            offset[static_cast<std::size_t>(length)] = next - static_cast<std::int32_t>(code);
            max_code[static_cast<std::size_t>(length)] = count ? static_cast<std::int32_t>(code) + count - 1 : -1;
            for (int i = 0; i < count; ++i, ++code, ++next) {
                const std::uint8_t symbol = symbols[static_cast<std::size_t>(next)];
                if (dc && symbol > 15) return false;
                if (length <= fast_bits) {
                    const std::uint32_t from = code << (fast_bits - length), to = (code + 1) << (fast_bits - length);
                    std::fill(fast.begin() + static_cast<std::ptrdiff_t>(from),
                              fast.begin() + static_cast<std::ptrdiff_t>(to), StepOf(symbol, length));
                }
            }
            if (code >= (1u << length)) return false;  // more codes than the length holds, or all ones
            code <<= 1;
        }
        codes = baseline::CodesOf(std::span<const std::uint8_t, 17>(all_counts),
                                  std::span<const std::uint8_t, 256>(symbols));
        if (!dc) AddRuns();
        return true;
    }
    // The whole codes that each lookup's bits hold, up to the end of a block.
    void AddRuns()
    {
        constexpr std::uint32_t mask = (1u << fast_bits) - 1;
        for (std::uint32_t bits = 0; bits <= mask; ++bits) {
            std::uint32_t used = 0, advance = 0, ends = 0;
            while (used < fast_bits) {
                const std::uint32_t step = fast[(bits << used) & mask];
                if (step == 0 || used + StepSize(step) > fast_bits) break;
                used += StepSize(step);
                advance += StepValue(step);
                if (StepValue(step) == 0) {
                    ends = run_ends_block;
                    break;
                }
            }
            fast[bits] |= (used << 10) | (advance << 14) | ends;
        }
    }
    // The step of the code that `word` starts with (its top bits); 0 for none.
    std::uint32_t LongStep(std::uint64_t word) const
    {
        for (int length = fast_bits + 1; length <= 16; ++length) {
            const auto code = static_cast<std::int32_t>(word >> (64 - length));
            if (code <= max_code[static_cast<std::size_t>(length)])
                return StepOf(symbols[static_cast<std::size_t>(code + offset[static_cast<std::size_t>(length)]) & 255],
                              length);
        }
        return 0;
    }
};

namespace {

// Bits of the unstuffed data, first bit highest, at least 56 of them held after each Fill().
class BitReader {
public:
    BitReader(const std::uint8_t* bits, std::uint64_t at) : start_(bits), next_(bits + at / 8)
    {
        Fill();
        Take(static_cast<int>(at % 8));
    }
    void Fill()
    {
        std::uint64_t word;
        std::memcpy(&word, next_, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        held_ |= word >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    std::uint64_t Held() const { return held_; }
    int Count() const { return count_; }
    void Take(int count)
    {
        held_ <<= count;
        count_ -= count;
    }
    std::uint64_t Position() const { return 8 * static_cast<std::uint64_t>(next_ - start_) - std::uint64_t(count_); }

private:
    const std::uint8_t* start_;
    const std::uint8_t* next_;
    std::uint64_t held_ = 0;
    int count_ = 0;
};

// Reads a DC difference; false for a code the table lacks.
inline bool ReadDc(BitReader& reader, const McuRowIndex::Table& table, int& difference)
{
    reader.Fill();
    const std::uint64_t word = reader.Held();
    std::uint32_t step = table.fast[FastIndex(word)];
    if (step == 0 && (step = table.LongStep(word)) == 0) return false;
    const int length = static_cast<int>(StepSize(step)), size = static_cast<int>(StepValue(step));
    difference = size ? Extend(static_cast<std::uint32_t>((word << length) >> (64 - size)), size) : 0;
    reader.Take(length + size);
    return true;
}

// Passes over a block's AC codes; false for a code the table lacks, or more than 64
// coefficients.
inline bool SkipAc(BitReader& reader, const McuRowIndex::Table& table)
{
    std::uint32_t k = 1;
    while (true) {
        reader.Fill();
        // Runs of whole codes from the bits held, as long as they last: no refill between them.
        std::uint32_t step;
        bool alone = false;
        do {
            step = table.fast[FastIndex(reader.Held())];
            if (RunSize(step) == 0 || k + RunAdvance(step) >= 64) {
                alone = true;
                break;
            }
            reader.Take(static_cast<int>(RunSize(step)));
            k += RunAdvance(step);
            if (step & run_ends_block) return true;
        } while (reader.Count() >= fast_bits);
        if (!alone) continue;
        // One code alone: where its bits may not all be held, filled first.
        if (reader.Count() < 32) {
            reader.Fill();
            step = table.fast[FastIndex(reader.Held())];
        }
        if (StepSize(step) == 0 && (step = table.LongStep(reader.Held())) == 0) return false;
        reader.Take(static_cast<int>(StepSize(step)));
        if (StepValue(step) == 0) return true;
        k += StepValue(step);
        if (k >= 64) return k == 64;
    }
}

}  // namespace

McuRowIndex::~McuRowIndex() = default;

std::unique_ptr<McuRowIndex> McuRowIndex::Prepare(std::span<const std::uint8_t> file)
{
    std::unique_ptr<McuRowIndex> index = ReadIndexHeader(file);
    if (!index) return nullptr;
    const auto data = file.subspan(index->data_start_);
    index->bits_.resize(data.size() + padding);
    if (!index->Unstuff(data, index->bits_.data())) return nullptr;
    return index;
}

std::unique_ptr<McuRowIndex> McuRowIndex::PrepareInPlace(std::vector<std::uint8_t> file)
{
    std::unique_ptr<McuRowIndex> index = ReadIndexHeader(file);
    if (!index) return nullptr;
    index->bits_ = std::move(file);
    std::vector<std::uint8_t>& bits = index->bits_;
    if (!index->Unstuff(std::span<const std::uint8_t>(bits).subspan(index->data_start_), bits.data())) return nullptr;
    return index;
}

std::unique_ptr<McuRowIndex> McuRowIndex::ReadIndexHeader(std::span<const std::uint8_t> file)
{
    const std::optional<ScanStart> scan = ReadScanStart(file);
    // Greyscale rows are quantized, each after the one above it.
    if (!scan || scan->restart_interval != 0 || scan->components < 3) return nullptr;
    std::unique_ptr<McuRowIndex> index(new McuRowIndex());
    if (!index->ReadHeader(*scan)) return nullptr;
    index->data_start_ = scan->data_start;
    index->rows_.resize(static_cast<std::size_t>(index->layout_.mcu_rows) + 1);
    return index;
}

bool McuRowIndex::ReadHeader(const ScanStart& scan)
{
    layout_ = scan.layout;
    const std::span<const std::uint8_t> header = layout_.header;
    std::array<std::unique_ptr<Table>, 8> defined;  // DC 0-3, AC 0-3: the last definition holds
    std::vector<std::array<int, 3>> components;     // identifier, sampling
    for (std::size_t at = 2; at + 4 <= header.size();) {
        const std::uint8_t code = header[at + 1];
        const auto length = static_cast<std::size_t>(BigEndian16(header, at + 2));
        const auto data = header.subspan(at + 4, length - 2);
        at += 2 + length;
        if (code == 0xC0 || code == 0xC1) {
            for (std::size_t i = 0; i < data[5]; ++i) {
                const int h = data[7 + 3 * i] >> 4, v = data[7 + 3 * i] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4) return false;
                components.push_back({data[6 + 3 * i], h, v});
            }
        } else if (code == 0xC4) {
            for (std::size_t i = 0; i < data.size();) {
                if (i + 17 > data.size() || (data[i] >> 4) > 1 || (data[i] & 15) > 3) return false;
                const auto counts = data.subspan(i + 1, 16);
                std::size_t count = 0;
                for (const std::uint8_t c : counts) count += c;
                if (count > 256 || i + 17 + count > data.size()) return false;
                auto table = std::make_unique<Table>();
                table->dc = (data[i] >> 4) == 0;
                if (!table->Build(counts, data.subspan(i + 17, count))) return false;
                defined[static_cast<std::size_t>((data[i] >> 4) * 4 + (data[i] & 15))] = std::move(table);
                i += 17 + count;
            }
        }
    }
    // The scan: its components in order, each with its tables, then the whole spectrum.
    const auto sos = std::span<const std::uint8_t>(scan.layout.scan_header).subspan(4);
    const std::size_t count = sos[0];
    if (count > 4 || count != components.size() || sos.size() < 1 + 2 * count + 3) return false;
    if (sos[1 + 2 * count] != 0 || sos[2 + 2 * count] != 63 || sos[3 + 2 * count] != 0) return false;
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found =
            std::find_if(components.begin(), components.end(), [&](const auto& c) { return c[0] == sos[1 + 2 * i]; });
        const auto index = static_cast<std::size_t>(found - components.begin());
        if (found == components.end() || (seen & (1u << index))) return false;
        seen |= 1u << index;
        Table* dc = defined[sos[2 + 2 * i] >> 4 & 3].get();
        Table* ac = defined[4 + (sos[2 + 2 * i] & 3)].get();
        if ((sos[2 + 2 * i] >> 4) > 3 || (sos[2 + 2 * i] & 15) > 3 || !dc || !ac) return false;
        dc_tables_[i] = dc;
        ac_tables_[i] = ac;
        const int blocks = (*found)[1] * (*found)[2];
        for (int b = 0; b < blocks; ++b) blocks_.push_back({static_cast<std::uint8_t>(i), b == 0});
    }
    if (blocks_.size() > 10) return false;
    for (auto& table : defined)
        if (table) tables_.push_back(std::move(table));
    const int mcu_width = 8 * scan.max_h;
    layout_.mcu_height = 8 * scan.max_v;
    mcus_per_row_ = (layout_.width + mcu_width - 1) / mcu_width;
    layout_.mcu_rows = (layout_.height + layout_.mcu_height - 1) / layout_.mcu_height;
    layout_.cut_rows.resize(static_cast<std::size_t>(layout_.mcu_rows));
    for (std::int32_t row = 0; row < layout_.mcu_rows; ++row) layout_.cut_rows[static_cast<std::size_t>(row)] = row;
    return layout_.mcu_rows >= 2;
}

bool McuRowIndex::Unstuff(std::span<const std::uint8_t> data, std::uint8_t* out)
{
    // `out` may lie where the data does, or before it: each byte goes no later than it was.
    std::uint8_t* const begin = out;
    for (std::size_t at = 0;;) {
        const void* found = std::memchr(data.data() + at, 0xFF, data.size() - at);
        if (!found) return false;  // no end-of-image marker
        const auto marker = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
        std::memmove(out, data.data() + at, marker - at);
        out += marker - at;
        std::size_t next = marker + 1;
        while (next < data.size() && data[next] == 0xFF) ++next;  // fill bytes
        if (next >= data.size()) return false;
        if (data[next] == 0) {
            *out++ = 0xFF;
            at = next + 1;
        } else if (data[next] == 0xD9) {
            break;
        } else {
            return false;  // another marker: restarts, a second scan, damage
        }
    }
    const auto used = static_cast<std::size_t>(out - begin);
    bits_.resize(used + padding);
    std::fill(bits_.begin() + static_cast<std::ptrdiff_t>(used), bits_.end(), std::uint8_t{0});
    bit_count_ = 8 * std::uint64_t{used};
    return true;
}

bool McuRowIndex::Walk() noexcept
{
    if (Walked()) return true;
    BitReader reader(bits_.data(), 0);
    std::array<std::int32_t, 4> dc{};
    std::int32_t row = 0;
    // Each row's start, made known once the row is passed; false where a row cannot be.
    const auto read_row = [&]() {
        RowStart& start = rows_[static_cast<std::size_t>(row)];
        start.bit = reader.Position();
        start.dc_before = dc;
        start.cut = true;
        for (std::int32_t mcu = 0; mcu < mcus_per_row_; ++mcu) {
            for (const Block& block : blocks_) {
                const Table& dc_table = *dc_tables_[block.component];
                int difference = 0;
                if (!ReadDc(reader, dc_table, difference)) return false;
                std::int32_t& prediction = dc[block.component];
                if (mcu == 0 && block.first) {
                    const auto magnitude = static_cast<std::uint32_t>(std::abs(prediction + difference));
                    const auto size = static_cast<std::size_t>(std::bit_width(magnitude));
                    start.cut = start.cut && size < 16 && dc_table.codes.size[size] != 0;
                }
                prediction += difference;
                if (prediction >= most_dc || prediction <= -most_dc) return false;
                if (!SkipAc(reader, *ac_tables_[block.component]) || reader.Position() > bit_count_) return false;
            }
        }
        const std::uint64_t end = reader.Position();
        rows_[static_cast<std::size_t>(row) + 1].bit = end;
        // Whole bytes after the last MCU: libjpeg passes over them with a warning.
        return row + 1 < layout_.mcu_rows || bit_count_ - end < 8;
    };
    for (; row < layout_.mcu_rows && !abandoned_.load(std::memory_order_relaxed); ++row) {
        if (!read_row()) break;
        if (row + 1 < layout_.mcu_rows) Publish(row + 1, false);
    }
    Publish(row, true);
    return row == layout_.mcu_rows;
}

void McuRowIndex::Abandon() noexcept
{
    abandoned_ = true;
}

void McuRowIndex::Publish(std::int32_t rows_known, bool stopped)
{
    rows_known_ = rows_known;
    // Waiters are woken only once there is one whose rows are passed: a wake-up each row would
    // cost the walk more than its rows.
    if (!stopped && rows_known < lowest_waiting_) return;
    {
        const std::lock_guard guard(lock_);
        stopped_ = stopped_ || stopped;
    }
    changed_.notify_all();
}

bool McuRowIndex::WaitFor(std::int32_t rows) const
{
    if (rows_known_ >= rows) return true;
    std::unique_lock guard(lock_);
    waiting_.push_back(rows);
    lowest_waiting_ = *std::min_element(waiting_.begin(), waiting_.end());
    changed_.wait(guard, [&] { return rows_known_ >= rows || stopped_; });
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), rows));
    lowest_waiting_ = waiting_.empty() ? std::numeric_limits<std::int32_t>::max()
                                       : *std::min_element(waiting_.begin(), waiting_.end());
    return rows_known_ >= rows;
}

std::int32_t McuRowIndex::RowsNotCut() const
{
    const std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(
        std::count_if(rows_.begin(), rows_.begin() + rows_known_.load(), [](const RowStart& row) { return !row.cut; }));
}

StripStream McuRowIndex::MakeStrip(std::int32_t first_mcu_row, std::int32_t end_mcu_row) const
{
    // One MCU row of context above, for the upsampler, and one below.
    std::int32_t from = std::max(first_mcu_row - 1, 0);
    while (from > 0 && !rows_[static_cast<std::size_t>(from)].cut) --from;
    const std::int32_t context_end = std::min(end_mcu_row + 1, layout_.mcu_rows);
    StripStream strip = BeginStripStream(layout_, from, first_mcu_row, end_mcu_row, context_end);

    // The first MCU coded again, each component's first DC absolute; the bits after it as they are.
    const RowStart& start = rows_[static_cast<std::size_t>(from)];
    const std::uint64_t end = rows_[static_cast<std::size_t>(context_end)].bit;
    baseline::BitString head;
    BitReader reader(bits_.data(), start.bit);
    std::uint64_t copied = start.bit;
    for (const Block& block : blocks_) {
        const Table& dc_table = *dc_tables_[block.component];
        const std::uint64_t dc_at = reader.Position();
        int difference = 0;
        ReadDc(reader, dc_table, difference);
        if (block.first) {
            head.AppendBits(bits_, copied, dc_at);
            const int value = start.dc_before[block.component] + difference;
            const int size = static_cast<int>(std::bit_width(static_cast<std::uint32_t>(std::abs(value))));
            const auto symbol = static_cast<std::size_t>(size);
            head.Put(dc_table.codes.code[symbol], dc_table.codes.size[symbol]);
            if (size > 0)
                head.Put(static_cast<std::uint32_t>(value < 0 ? value - 1 : value) & ((1u << size) - 1), size);
            copied = reader.Position();
        }
        SkipAc(reader, *ac_tables_[block.component]);
    }
    const std::uint64_t aligned = std::min((copied + 7) / 8 * 8, end);
    head.AppendBits(bits_, copied, aligned);
    head.Close();
    baseline::StuffedBytes out;
    out.AppendRaw(strip.bytes);
    out.Append(head);
    if (aligned < end) {
        out.AppendBytes(std::span(bits_).subspan(static_cast<std::size_t>(aligned / 8),
                                                 static_cast<std::size_t>(end / 8 - aligned / 8)));
        baseline::BitString tail;
        tail.AppendBits(bits_, end / 8 * 8, end);
        tail.Close();
        out.Append(tail);
    }
    out.Close();
    const std::uint8_t end_of_image[] = {0xFF, 0xD9};
    out.AppendRaw(end_of_image);
    strip.bytes = std::move(out.Bytes());
    strip.bytes.shrink_to_fit();  // the stuffing's room: twice the data
    return strip;
}

WalkAside::WalkAside(McuRowIndex& index) : index_(index)
{
    if (walker_.Add(1, [&index] { index.Walk(); }) == 0) index.Walk();
}

WalkAside::~WalkAside()
{
    index_.Abandon();
    walker_.Join();
}

std::vector<std::int32_t> PlanIndexedStrips(const CutLayout& layout, int parts, std::int32_t first_row,
                                            WantedRows wanted_first)
{
    const std::int32_t first = PlanStrips(layout, 1, first_row).front();
    // In the time of decoding every row: the walk passes a share of the rows in that share of
    // walk_percent; a strip that starts at row 0 needs no walk.
    const double rows = layout.mcu_rows, walk = walk_percent / 100.0;
    const auto strip_ends = [&](double time) {
        std::vector<double> ends;
        for (double start = first / rows; static_cast<int>(ends.size()) < parts && start < 1;) {
            ends.push_back(start == 0 ? time : (time + start) / (1 + walk));
            start = ends.back();
        }
        return ends;
    };
    double low = 0, high = 1 + walk;
    for (int i = 0; i < 40; ++i) {
        const double time = (low + high) / 2;
        const std::vector<double> ends = strip_ends(time);
        (!ends.empty() && ends.back() >= 1 ? high : low) = time;
    }
    // On bands' edges, so that the strips' bands are those of a whole decode.
    const std::int32_t step = band_rows / std::gcd(band_rows, layout.mcu_height);
    std::vector<std::int32_t> starts{first};
    for (const double end : strip_ends(high)) {
        const auto row = static_cast<std::int32_t>(std::lround(end * rows / step)) * step;
        if (row > starts.back() && row < layout.mcu_rows) starts.push_back(row);
    }
    starts.push_back(layout.mcu_rows);
    return CutAroundWanted(layout, std::move(starts), wanted_first);
}

std::string DecodeInIndexedStrips(std::span<const std::uint8_t> file, McuRowIndex& index, int parts,
                                  const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first)
{
    const CutLayout& layout = index.Layout();
    const std::vector<std::int32_t> starts = PlanIndexedStrips(layout, parts, first_row, wanted_first);
    // Rows [first, end) of the file itself, the rows above passed over.
    const auto strip_of_file = [&](std::int32_t first_mcu_row, std::int32_t end) {
        StripStream strip;
        strip.skip_rows = strip.first_row = first_mcu_row * layout.mcu_height;
        strip.rows = std::max(end - strip.first_row, 0);
        return strip;
    };
    const auto rows_needed = [&](std::int32_t end_mcu_row) { return std::min(end_mcu_row + 1, layout.mcu_rows); };
    const WalkAside walk(index);
    return DecodeInStrips(
        file, layout, starts,
        [&](std::int32_t first, std::int32_t end) {
            if (first == 0) return strip_of_file(0, std::min(end * layout.mcu_height, layout.height));
            if (index.WaitFor(rows_needed(end))) return index.MakeStrip(first, end);
            // The first strip that the walk did not reach takes every row to the end.
            const auto at = std::find(starts.begin(), starts.end(), first);
            const bool above_handed = at == starts.begin() || *(at - 1) == 0 || index.WaitFor(rows_needed(first));
            return strip_of_file(first, above_handed ? layout.height : 0);
        },
        band_ready);
}
