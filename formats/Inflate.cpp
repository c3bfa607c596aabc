#include "formats/Inflate.h"

#include "formats/InflateTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

using namespace inflate_tables;

namespace {

constexpr std::size_t history = 32768;
constexpr std::size_t piece = 1 << 18;     // made between slides of the window
constexpr std::size_t overrun = 258 + 16;  // a match's length, and the 8-byte copies' tail

}  // namespace

Inflater::Inflater(Pull pull) : pull_(std::move(pull)), window_(history + piece + overrun) {}

void Inflater::Refill()
{
    if (input_.size() - at_ >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, input_.data() + at_, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        bits_ |= word << bit_count_;
        at_ += (63 - bit_count_) >> 3;
        bit_count_ |= 56;
        return;
    }
    while (bit_count_ <= 56) {
        if (at_ == input_.size()) {
            if (input_ended_) return;
            input_ = pull_();
            at_ = 0;
            if (input_.empty()) {
                input_ended_ = true;
                return;
            }
            if (input_.size() >= 8) return Refill();
        }
        bits_ |= std::uint64_t{input_[at_++]} << bit_count_;
        bit_count_ += 8;
    }
}

bool Inflater::Need(unsigned bits)
{
    if (bit_count_ < bits) Refill();
    return bit_count_ >= bits;
}

std::uint32_t Inflater::Take(unsigned bits)
{
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << bits) - 1));
    bits_ >>= bits;
    bit_count_ -= bits;
    return value;
}

// False where the input ends first; raises on an invalid code.
bool Inflater::Decode(const Table& table, std::uint32_t& symbol, const char* invalid)
{
    const std::uint32_t entry = Lookup(table.entries.data(), table.bits, bits_);
    const unsigned length = entry & 0xFF;
    if ((entry & 0xFF00) == kind_invalid) {
        if (bit_count_ < most_bits) return false;  // the code may be cut short, not wrong
        throw EInflate(invalid);
    }
    if (length > bit_count_) return false;
    bits_ >>= length;
    bit_count_ -= length;
    symbol = entry >> 16;
    return true;
}

std::size_t Inflater::Read(std::span<std::uint8_t> out)
{
    std::size_t given = 0;
    while (given < out.size()) {
        if (given_ < made_) {
            const std::size_t n = std::min(made_ - given_, out.size() - given);
            std::memcpy(out.data() + given, window_.data() + given_, n);
            given_ += n;
            given += n;
            continue;
        }
        if (ended_ || starved_) break;
        if (made_ >= history + piece) {
            std::memmove(window_.data(), window_.data() + made_ - history, history);
            total_ += made_ - history;
            made_ = given_ = history;
        }
        starved_ = !DecodeSome(std::min(history + piece, made_ + (out.size() - given)));
    }
    return given;
}

bool Inflater::DecodeSome(std::size_t limit)
{
    while (made_ < limit && !ended_) {
        if (block_ == Block::none && !StartBlock()) return false;
        if (block_ == Block::stored ? !StoredBlock(limit) : !HuffmanBlock(limit)) return false;
    }
    return true;
}

bool Inflater::StartBlock()
{
    if (!Need(3)) return false;
    last_block_ = Take(1) != 0;
    switch (Take(2)) {
    case 0: {
        Take(bit_count_ % 8);
        if (!Need(32)) return false;
        const std::uint32_t length = Take(16), complement = Take(16);
        if (length != (~complement & 0xFFFF)) throw EInflate("invalid stored block lengths");
        stored_left_ = length;
        block_ = Block::stored;
        return true;
    }
    case 1:
        lengths_ = FixedLengths();
        distances_ = FixedDistances();
        block_ = Block::huffman;
        return true;
    case 2:
        if (!ReadDynamicTables()) return false;
        block_ = Block::huffman;
        return true;
    default:
        throw EInflate("invalid block type");
    }
}

bool Inflater::ReadDynamicTables()
{
    if (!Need(14)) return false;
    const std::uint32_t length_count = Take(5) + 257, distance_count = Take(5) + 1, code_count = Take(4) + 4;
    if (length_count > 286 || distance_count > 30) throw EInflate("too many length or distance symbols");
    constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> code_lengths{};
    for (std::uint32_t i = 0; i < code_count; ++i) {
        if (!Need(3)) return false;
        code_lengths[order[i]] = static_cast<std::uint8_t>(Take(3));
    }
    Table codes;
    if (!BuildTable(code_lengths, 7, true, codes)) throw EInflate("invalid code lengths set");
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (std::uint32_t i = 0; i < length_count + distance_count;) {
        Refill();
        std::uint32_t symbol = 0;
        if (!Decode(codes, symbol, "invalid code lengths set")) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (!Need(extra)) return false;
        const std::uint32_t repeat = Take(extra) + (symbol == 18 ? 11 : 3);
        if ((symbol == 16 && i == 0) || i + repeat > length_count + distance_count)
            throw EInflate("invalid bit length repeat");
        std::fill_n(lengths.begin() + i, repeat, symbol == 16 ? lengths[i - 1] : 0);
        i += repeat;
    }
    if (lengths[256] == 0) throw EInflate("invalid code -- missing end-of-block");
    if (!BuildTable(std::span(lengths).first(length_count), 10, false, lengths_))
        throw EInflate("invalid literal/lengths set");
    if (!BuildTable(std::span(lengths).subspan(length_count, distance_count), 8, false, distances_))
        throw EInflate("invalid distances set");
    return true;
}

bool Inflater::StoredBlock(std::size_t limit)
{
    while (stored_left_ > 0 && made_ < limit) {
        // Whole bytes still in the bit buffer first, then the input as it is.
        if (bit_count_ >= 8) {
            window_[made_++] = static_cast<std::uint8_t>(Take(8));
            --stored_left_;
            continue;
        }
        bits_ = 0;  // the bytes loaded ahead of bit_count_ are taken from the input itself
        if (at_ == input_.size()) {
            Refill();
            if (bit_count_ < 8) return false;
            continue;
        }
        const std::size_t n = std::min({std::size_t{stored_left_}, limit - made_, input_.size() - at_});
        std::memcpy(window_.data() + made_, input_.data() + at_, n);
        at_ += n;
        made_ += n;
        stored_left_ -= static_cast<std::uint32_t>(n);
    }
    if (stored_left_ == 0) {
        block_ = Block::none;
        ended_ = last_block_;
    }
    return true;
}

bool Inflater::HuffmanBlock(std::size_t limit)
{
    std::uint8_t* const out = window_.data();
    while (made_ < limit) {
        // Symbol by symbol only near the input's end, and where the fast loop stops.
        if (input_.size() - at_ >= 16) {
            FastHuffman(limit);
            if (made_ >= limit) break;
        }
        if (bit_count_ < 48) Refill();
        std::uint32_t symbol = 0;
        if (!Decode(lengths_, symbol, "invalid literal/length code")) return false;
        if (symbol < 256) {
            out[made_++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            block_ = Block::none;
            ended_ = last_block_;
            return true;
        }
        if (symbol > 285) throw EInflate("invalid literal/length code");
        const std::uint32_t index = symbol - 257;
        if (!Need(length_extra[index])) return false;
        const std::uint32_t length = length_base[index] + Take(length_extra[index]);
        if (bit_count_ < most_bits) Refill();
        std::uint32_t code = 0;
        if (!Decode(distances_, code, "invalid distance code")) return false;
        if (code > 29) throw EInflate("invalid distance code");
        if (!Need(distance_extra[code])) return false;
        const std::uint32_t distance = distance_base[code] + Take(distance_extra[code]);
        if (distance > total_ + made_) throw EInflate("invalid distance too far back");
        CopyMatch(out + made_, distance, length);
        made_ += length;
    }
    return true;
}

int Inflater::NextByte()
{
    Take(bit_count_ % 8);
    if (bit_count_ >= 8) return static_cast<int>(Take(8));
    bits_ = 0;
    if (at_ == input_.size()) {
        if (input_ended_) return -1;
        input_ = pull_();
        at_ = 0;
        if (input_.empty()) {
            input_ended_ = true;
            return -1;
        }
    }
    return input_[at_++];
}
