#include "formats/InflateTables.h"

#include <bit>
#include <cstring>

using namespace inflate_tables;

// While the input holds 16 bytes more, every refill loads 8 at once, and the state lives in
// locals, which the stores of bytes made cannot alias. Stops before the end of the block, or
// any code that the careful loop has to judge.
void Inflater::FastHuffman(std::size_t limit)
{
    std::uint8_t* const out = window_.data();
    const std::uint8_t* in = input_.data() + at_;
    const std::uint8_t* const in_end = input_.data() + input_.size();
    std::uint64_t bits = bits_;
    unsigned count = bit_count_;
    std::size_t made = made_;
    const std::uint64_t reach = total_;
    const std::uint32_t* const lengths = lengths_.entries.data();
    const std::uint32_t* const distances = distances_.entries.data();
    const unsigned length_bits = lengths_.bits, distance_bits = distances_.bits;
    while (made < limit && in_end - in >= 16) {
        if (count < 48) in += LoadBits(in, bits, count);
        const std::uint32_t entry = Lookup(lengths, length_bits, bits);
        const std::uint32_t symbol = entry >> 16;
        if ((entry & 0xFF00) != kind_symbol || symbol == 256 || symbol > 285) break;
        const unsigned code_length = entry & 0xFF;
        if (symbol < 256) {
            bits >>= code_length;
            count -= code_length;
            out[made++] = static_cast<std::uint8_t>(symbol);
            // A second literal while the bits last: most of a photo's codes are literals.
            const std::uint32_t next = Lookup(lengths, length_bits, bits);
            if ((next & 0xFF00) == kind_symbol && (next >> 16) < 256 && (next & 0xFF) <= count) {
                bits >>= next & 0xFF;
                count -= next & 0xFF;
                out[made++] = static_cast<std::uint8_t>(next >> 16);
            }
            continue;
        }
        const std::uint32_t index = symbol - 257;
        const unsigned length_extra_bits = length_extra[index];
        const std::uint64_t after_length = bits >> code_length;
        const std::uint32_t length =
            length_base[index] + static_cast<std::uint32_t>(after_length & ((1u << length_extra_bits) - 1));
        const std::uint64_t at_distance = after_length >> length_extra_bits;
        const std::uint32_t distance_entry = Lookup(distances, distance_bits, at_distance);
        const std::uint32_t code = distance_entry >> 16;
        if ((distance_entry & 0xFF00) != kind_symbol || code > 29) break;
        const unsigned distance_code_length = distance_entry & 0xFF, extra = distance_extra[code];
        const std::uint32_t distance =
            distance_base[code] +
            static_cast<std::uint32_t>((at_distance >> distance_code_length) & ((1u << extra) - 1));
        if (distance > reach + made) break;
        const unsigned used = code_length + length_extra_bits + distance_code_length + extra;
        bits >>= used;
        count -= used;
        CopyMatch(out + made, distance, length);
        made += length;
    }
    bits_ = bits;
    bit_count_ = count;
    made_ = made;
    at_ = static_cast<std::size_t>(in - input_.data());
}
