#include "formats/InflateBlocks.h"

#include "formats/InflateTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace inflate_blocks {

namespace {

using inflate_tables::Reading;

// The bits of bytes in memory, as ReadDynamicTables reads them.
struct MemoryBits {
    std::span<const std::uint8_t> data;
    std::size_t next = 0;  // the byte that comes into `bits` next
    std::uint64_t bits = 0;
    unsigned count = 0;

    MemoryBits(std::span<const std::uint8_t> bytes, std::size_t bit) : data(bytes), next(bit / 8)
    {
        if (Need(bit % 8)) Take(bit % 8);
    }
    std::size_t Position() const { return next * 8 - count; }
    void Refill()
    {
        if (data.size() - next >= 8) {
            next += inflate_tables::LoadBits(data.data() + next, bits, count);
            return;
        }
        for (; count <= 56 && next < data.size(); count += 8) bits |= std::uint64_t{data[next++]} << count;
    }
    bool Need(unsigned n)
    {
        if (count < n) Refill();
        return count >= n;
    }
    std::uint32_t Take(unsigned n)
    {
        const auto value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
        bits >>= n;
        count -= n;
        return value;
    }
    Reading Decode(const Inflater::Table& table, std::uint32_t& symbol)
    {
        const std::uint32_t entry = inflate_tables::Lookup(table.entries.data(), table.bits, bits);
        const unsigned length = entry & 0xFF;
        if ((entry & 0xFF00) == inflate_tables::kind_invalid) return Reading::invalid;
        if (length > count) return Reading::starved;
        Take(length);
        symbol = entry >> 16;
        return Reading::done;
    }
};

bool StoredBlock(MemoryBits& in, Symbols& made)
{
    in.Take(in.count % 8);
    if (!in.Need(32)) return false;
    const std::uint32_t length = in.Take(16), complement = in.Take(16);
    if (length != (~complement & 0xFFFF)) return false;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (!in.Need(8)) return false;
        made.push_back(static_cast<std::uint16_t>(in.Take(8)));
    }
    return true;
}

// Writes through a pointer into room made ahead, as a vector's push_back per byte costs. False
// past `most` symbols too: a block may make hundreds of bytes a bit.
bool HuffmanBlock(MemoryBits& source, const Inflater::Table& lengths, const Inflater::Table& distances, Symbols& made,
                  std::size_t most)
{
    // The bits in a copy of their own, kept in registers: the caller's would be written back at
    // every symbol.
    MemoryBits in = source;
    constexpr std::size_t room = 1 << 16;
    std::size_t at = made.size();
    made.resize(at + room);
    const std::uint32_t* const length_entries = lengths.entries.data();
    for (;;) {
        if (made.size() - at < 2 * 258 + 4) {
            if (at > most) break;
            made.reserve(made.size() + room);  // by as much, not twice as much
            made.resize(made.size() + room);
        }
        std::uint16_t* const out = made.data();
        if (in.count < 48) in.Refill();
        const std::uint32_t entry = inflate_tables::Lookup(length_entries, lengths.bits, in.bits);
        const unsigned code_length = entry & 0xFF;
        const std::uint32_t symbol = entry >> 16;
        if ((entry & 0xFF00) != inflate_tables::kind_symbol || code_length > in.count) break;
        in.Take(code_length);
        if (symbol < 256) {
            out[at++] = static_cast<std::uint16_t>(symbol);
            // A second literal while the bits last: most of a photo's codes are literals.
            const std::uint32_t next = inflate_tables::Lookup(length_entries, lengths.bits, in.bits);
            if ((next & 0xFF00) == inflate_tables::kind_symbol && (next >> 16) < 256 && (next & 0xFF) <= in.count) {
                in.Take(next & 0xFF);
                out[at++] = static_cast<std::uint16_t>(next >> 16);
            }
            continue;
        }
        if (symbol == 256) {
            made.resize(at);
            source = in;
            return true;
        }
        if (symbol > 285) break;
        const std::uint32_t index = symbol - 257;
        if (!in.Need(inflate_tables::length_extra[index])) break;
        const std::uint32_t length = inflate_tables::length_base[index] + in.Take(inflate_tables::length_extra[index]);
        std::uint32_t code = 0;
        if (in.Decode(distances, code) != Reading::done || code > 29) break;
        if (!in.Need(inflate_tables::distance_extra[code])) break;
        const std::size_t distance =
            inflate_tables::distance_base[code] + in.Take(inflate_tables::distance_extra[code]);
        if (distance >= 4 && distance <= at) {
            // Four symbols at a time, which may write up to three past the match.
            const std::uint16_t* from = out + at - distance;
            for (std::uint32_t i = 0; i < length; i += 4) std::memcpy(out + at + i, from + i, 8);
        } else if (distance <= at) {
            const std::uint16_t* from = out + at - distance;
            for (std::uint32_t i = 0; i < length; ++i) out[at + i] = from[i];
        } else {
            for (std::size_t q = at; q < at + length; ++q)
                out[q] = q >= distance ? out[q - distance]
                                       : static_cast<std::uint16_t>(window_marker + window_bytes + q - distance);
        }
        at += length;
    }
    made.resize(at);
    source = in;
    return false;
}

}  // namespace

bool DecodeBlocks(std::span<const std::uint8_t> data, std::size_t start_bit, std::size_t stop_bit,
                  std::size_t most_made, Piece& piece)
{
    MemoryBits in(data, start_bit);
    Inflater::Table lengths, distances;
    piece.made.clear();
    const std::size_t most_symbols = 2 * most_made;
    for (;;) {
        if (!in.Need(3) || in.Take(1) != 0) return false;
        const std::uint32_t type = in.Take(2);
        bool read = false;
        if (type == 0) {
            read = StoredBlock(in, piece.made);
        } else if (type == 1) {
            read = HuffmanBlock(in, inflate_tables::FixedLengths(), inflate_tables::FixedDistances(), piece.made,
                                most_symbols);
        } else if (type == 2) {
            const char* failure = nullptr;
            read = inflate_tables::ReadDynamicTables(in, lengths, distances, failure) == Reading::done &&
                   HuffmanBlock(in, lengths, distances, piece.made, most_symbols);
        }
        if (!read) return false;
        piece.end_bit = in.Position();
        if (piece.end_bit >= stop_bit || piece.made.size() >= most_made) return true;
    }
}

namespace {

// 64 bits of `data` from byte `at` on, zeros past its end.
std::uint64_t WordAt(std::span<const std::uint8_t> data, std::size_t at)
{
    std::uint64_t word = 0;
    if (data.size() - at >= 8) {
        std::memcpy(&word, data.data() + at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    } else {
        for (std::size_t i = 0; at + i < data.size(); ++i) word |= std::uint64_t{data[at + i]} << (8 * i);
    }
    return word;
}

// Bit b set where a block's header could start at bit b of `word`: not the last, dynamic, with
// at most 286 lengths and 30 distances (five bits under 30 each).
std::uint64_t HeaderCandidates(std::uint64_t word)
{
    const std::uint64_t dynamic_not_last = ~word & ~(word >> 1) & (word >> 2);
    const std::uint64_t lengths_over = (word >> 4) & (word >> 5) & (word >> 6) & (word >> 7);
    const std::uint64_t distances_over = (word >> 9) & (word >> 10) & (word >> 11) & (word >> 12);
    return dynamic_not_last & ~lengths_over & ~distances_over;
}

// What four 3-bit code lengths add to a code's Kraft sum, in 128ths.
constexpr auto four_lengths_sum = [] {
    std::array<std::uint16_t, 4096> sums{};
    for (unsigned bits = 0; bits < sums.size(); ++bits)
        for (unsigned i = 0; i < 4; ++i)
            if (const unsigned length = (bits >> (3 * i)) & 7) sums[bits] += static_cast<std::uint16_t>(128u >> length);
    return sums;
}();

// The code lengths' code of a block starting at `bit` is complete. Most counts fit in one word
// with the header, summed four lengths a look-up.
bool CodeLengthsComplete(std::span<const std::uint8_t> data, std::size_t bit)
{
    const std::uint64_t word = WordAt(data, bit / 8) >> (bit % 8);
    const unsigned code_count = static_cast<unsigned>((word >> 13) & 15) + 4, in_word = std::min(code_count, 13u);
    const std::uint64_t lengths = (word >> 17) & ((std::uint64_t{1} << (3 * in_word)) - 1);
    const auto four = [&](unsigned first) {
        return four_lengths_sum[static_cast<std::size_t>((lengths >> (3 * first)) & 0xFFF)];
    };
    std::uint32_t kraft = std::uint32_t{four(0)} + four(4) + four(8) + four(12);
    if (kraft > 128 || code_count == in_word) return kraft == 128;
    const std::size_t rest = bit + 17 + 3 * in_word;
    if (rest >= data.size() * 8) return false;
    MemoryBits in(data, rest);
    for (unsigned i = in_word; i < code_count; ++i) {
        if (!in.Need(3)) return false;
        if (const std::uint32_t length = in.Take(3)) kraft += 128u >> length;
        if (kraft > 128) return false;
    }
    return kraft == 128;
}

}  // namespace

std::optional<std::size_t> FindBlockStart(std::span<const std::uint8_t> data, std::size_t from_bit, std::size_t to_bit)
{
    // The header tried at 48 bits at once, from one word: most bits fail there; then the code
    // lengths' code, then the tables whole.
    constexpr unsigned bits_a_word = 48;
    Inflater::Table lengths, distances;
    const std::size_t end_bit = std::min(to_bit, data.size() * 8 >= 17 ? data.size() * 8 - 16 : 0);
    for (std::size_t at = from_bit / 8; at * 8 < end_bit; at += bits_a_word / 8) {
        std::uint64_t candidates = HeaderCandidates(WordAt(data, at)) & ((std::uint64_t{1} << bits_a_word) - 1);
        if (at * 8 < from_bit) candidates &= ~std::uint64_t{0} << (from_bit - at * 8);
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t bit = at * 8 + static_cast<unsigned>(std::countr_zero(candidates));
            if (bit >= end_bit) return std::nullopt;
            if (!CodeLengthsComplete(data, bit)) continue;
            MemoryBits in(data, bit + 3);
            const char* failure = nullptr;
            if (inflate_tables::ReadDynamicTables(in, lengths, distances, failure) == Reading::done) return bit;
        }
    }
    return std::nullopt;
}

bool Resolve(std::span<const std::uint16_t> made, std::span<const std::uint8_t> window, std::uint8_t* out)
{
    const std::size_t missing = window_bytes - window.size();
    constexpr std::size_t run = 16;
    for (std::size_t i = 0; i < made.size();) {
        // Most symbols are bytes: a run of them is narrowed at once.
        if (made.size() - i >= run) {
            std::uint16_t any = 0;
            for (std::size_t j = 0; j < run; ++j) any |= made[i + j];
            if (any < window_marker) {
                for (std::size_t j = 0; j < run; ++j) out[i + j] = static_cast<std::uint8_t>(made[i + j]);
                i += run;
                continue;
            }
        }
        const std::size_t end = std::min(made.size(), i + run);
        for (; i < end; ++i) {
            const std::uint32_t v = made[i];
            if (v < window_marker) {
                out[i] = static_cast<std::uint8_t>(v);
            } else if (v - window_marker >= missing) {
                out[i] = window[v - window_marker - missing];
            } else {
                return false;
            }
        }
    }
    return true;
}

}  // namespace inflate_blocks
