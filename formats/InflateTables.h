// The inflater's tables: how a code's table is made and read, the lengths and distances that
// the format's symbols stand for, and a match's copy. Internal to formats/.
#pragma once

#include "formats/Inflate.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace inflate_tables {

inline constexpr unsigned most_bits = 15;  // the longest code

// A table entry: the symbol (or a subtable's start) above bit 16, the code's whole length (or
// the subtable's bits) in the low byte, and what kind of entry in the second byte.
inline constexpr std::uint32_t kind_symbol = 0, kind_subtable = 1 << 8, kind_invalid = 2 << 8;

inline constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Fills `bits` to 56 bits or more from the 8 bytes at `from`, which must be there; returns the
// bytes taken whole. The bytes past those, loaded too, are the ones the next call loads again.
inline std::size_t LoadBits(const std::uint8_t* from, std::uint64_t& bits, unsigned& count)
{
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    bits |= word << count;
    const std::size_t taken = (63 - count) >> 3;
    count |= 56;
    return taken;
}

// The entry that the next bits reach, through a subtable where the code is long.
inline std::uint32_t Lookup(const std::uint32_t* table, unsigned table_bits, std::uint64_t bits)
{
    const std::uint32_t entry = table[bits & ((1u << table_bits) - 1)];
    if ((entry & 0xFF00) != kind_subtable) return entry;
    return table[(entry >> 16) + ((bits >> table_bits) & ((1u << (entry & 0xFF)) - 1))];
}

// The decoding table of a canonical code: codes of up to `bits` bits found at once, longer ones
// through a subtable. False for an over-subscribed set, or an incomplete one; unless `complete`,
// a lone code of one bit, or none at all, may leave entries invalid.
bool BuildTable(std::span<const std::uint8_t> lengths, unsigned bits, bool complete, Inflater::Table& table);
const Inflater::Table& FixedLengths();
const Inflater::Table& FixedDistances();

// What reading a part of a stream came to: done, its input ended first, or it breaks a rule.
enum class Reading { done, starved, invalid };

// A dynamic block's code lengths read and its tables made, from any source of bits with
// Need(n), Take(n), Refill() and Decode(table, symbol) (a Reading). On `invalid`, `failure`
// says why in zlib's words.
template <class Bits>
Reading ReadDynamicTables(Bits& bits, Inflater::Table& length_table, Inflater::Table& distance_table,
                          const char*& failure)
{
    const auto invalid = [&failure](const char* why) {
        failure = why;
        return Reading::invalid;
    };
    if (!bits.Need(14)) return Reading::starved;
    const std::uint32_t length_count = bits.Take(5) + 257, distance_count = bits.Take(5) + 1,
                        code_count = bits.Take(4) + 4;
    if (length_count > 286 || distance_count > 30) return invalid("too many length or distance symbols");
    constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t code_lengths[19] = {};
    for (std::uint32_t i = 0; i < code_count; ++i) {
        if (!bits.Need(3)) return Reading::starved;
        code_lengths[order[i]] = static_cast<std::uint8_t>(bits.Take(3));
    }
    Inflater::Table codes;
    if (!BuildTable(code_lengths, 7, true, codes)) return invalid("invalid code lengths set");
    std::uint8_t lengths[286 + 30] = {};
    for (std::uint32_t i = 0; i < length_count + distance_count;) {
        bits.Refill();
        std::uint32_t symbol = 0;
        if (const Reading read = bits.Decode(codes, symbol); read != Reading::done)
            return read == Reading::starved ? read : invalid("invalid code lengths set");
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (!bits.Need(extra)) return Reading::starved;
        const std::uint32_t repeat = bits.Take(extra) + (symbol == 18 ? 11 : 3);
        if ((symbol == 16 && i == 0) || i + repeat > length_count + distance_count)
            return invalid("invalid bit length repeat");
        const std::uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
        for (std::uint32_t end = i + repeat; i < end; ++i) lengths[i] = value;
    }
    if (lengths[256] == 0) return invalid("invalid code -- missing end-of-block");
    if (!BuildTable(std::span(lengths, length_count), 10, false, length_table))
        return invalid("invalid literal/lengths set");
    if (!BuildTable(std::span(lengths + length_count, distance_count), 8, false, distance_table))
        return invalid("invalid distances set");
    return Reading::done;
}

// A match: `length` bytes from `distance` back, in 8-byte pieces where they do not overlap
// within one, which may write up to 7 bytes past its end.
inline void CopyMatch(std::uint8_t* to, std::uint32_t distance, std::uint32_t length)
{
    const std::uint8_t* from = to - distance;
    if (distance >= 8) {
        for (std::uint32_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else {
        for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

}  // namespace inflate_tables
