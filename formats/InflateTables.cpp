/*
 * Turns a list of code lengths into the table that Lookup reads. BuildTable checks that the
 * lengths fit together, lays out the subtables, then writes each symbol into every slot its code
 * reaches. Both passes over the symbols number the codes alike, so they agree on a long code's
 * place. The fixed tables are built through it at first use and then shared.
 */
#include "formats/InflateTables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace inflate_tables {

namespace {

// Deflate packs a code from its highest bit, while Lookup indexes by the lowest bits first, so
// codes are mirrored: 110 becomes 011.
std::uint32_t Reversed(std::uint32_t code, unsigned length)
{
    std::uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

}  // namespace

// No length may exceed most_bits, as each indexes count unchecked. On false, table is left as it
// was.
bool BuildTable(std::span<const std::uint8_t> lengths, unsigned bits, bool complete, Inflater::Table& table)
{
    std::array<std::uint32_t, most_bits + 1> count{};
    for (const std::uint8_t length : lengths) ++count[length];
    count[0] = 0;
    unsigned longest = 0;
    std::int32_t left = 1;
    for (unsigned length = 1; length <= most_bits; ++length) {
        // Codes still free at this length: lengths 1, 2, 2 leave 1, then 0; three of length 1 give
        // -1, over-subscribed.
        left = left * 2 - static_cast<std::int32_t>(count[length]);
        if (left < 0) return false;
        if (count[length]) longest = length;
    }
    if (left > 0 && (complete || longest > 1)) return false;
    std::array<std::uint32_t, most_bits + 2> next{};
    // The first code of each length: for lengths 1, 2, 2 they are 0 and binary 10.
    for (unsigned length = 1; length <= most_bits; ++length) next[length + 1] = (next[length] + count[length]) << 1;
    table.bits = bits;
    table.entries.assign(std::size_t{1} << bits, kind_invalid);
    // Each long code's subtable, by the primary entry its first `bits` bits reach, sized for the
    // longest code there.
    std::vector<std::uint8_t> sub_bits(std::size_t{1} << bits, 0);
    // A copy, since the last pass must count from the same first codes.
    std::array<std::uint32_t, most_bits + 2> code = next;
    for (const std::uint8_t length : lengths)
        if (length > bits) {
            const std::uint32_t primary = Reversed(code[length]++, length) & ((1u << bits) - 1);
            sub_bits[primary] = std::max<std::uint8_t>(sub_bits[primary], static_cast<std::uint8_t>(length - bits));
        }
    for (std::size_t primary = 0; primary < sub_bits.size(); ++primary)
        if (sub_bits[primary]) {
            // The size before the resize is where the subtable starts.
            table.entries[primary] =
                static_cast<std::uint32_t>(table.entries.size()) << 16 | kind_subtable | sub_bits[primary];
            table.entries.resize(table.entries.size() + (std::size_t{1} << sub_bits[primary]), kind_invalid);
        }
    code = next;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) continue;
        const std::uint32_t reversed = Reversed(code[length]++, length);
        if (length <= bits) {
            // The bits above a short code may be anything: 8 bits of 10 fill 4 slots, 256 apart.
            for (std::uint32_t at = reversed; at < (1u << bits); at += 1u << length)
                table.entries[at] = static_cast<std::uint32_t>(symbol) << 16 | kind_symbol | length;
            continue;
        }
        const std::uint32_t entry = table.entries[reversed & ((1u << bits) - 1)];
        const unsigned extra = length - bits, sub = entry & 0xFF;
        // The whole length is stored, primary bits included.
        for (std::uint32_t at = reversed >> bits; at < (1u << sub); at += 1u << extra)
            table.entries[(entry >> 16) + at] = static_cast<std::uint32_t>(symbol) << 16 | kind_symbol | length;
    }
    return true;
}

const Inflater::Table& FixedLengths()
{
    static const Inflater::Table table = [] {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        Inflater::Table t;
        BuildTable(lengths, 10, false, t);
        return t;
    }();
    return table;
}

const Inflater::Table& FixedDistances()
{
    static const Inflater::Table table = [] {
        // All 32 complete the set; 30 would be refused as incomplete. Symbols 30 and 31 thus get
        // entries, though distance_base ends at 29.
        std::array<std::uint8_t, 32> lengths{};
        lengths.fill(5);
        Inflater::Table t;
        BuildTable(lengths, 8, false, t);
        return t;
    }();
    return table;
}

}  // namespace inflate_tables
