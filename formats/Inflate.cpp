/*
 * Decodes a deflate stream into a sliding window and hands the bytes out from there. Read copies
 * what lies between given_ and made_; once that is used up, it has DecodeSome make more, one block
 * at a time, StartBlock reading the header and StoredBlock or HuffmanBlock the body. They share
 * one bit buffer, filled from the pulled input, and block_ lets a body stop at a limit and go on
 * in a later call. A false return means the input ran out, which starved_ makes final, while
 * broken data throws EInflate.
 */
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

// Limits are tested before a symbol, not within a match, so a match may start on the last byte
// below history + piece and run on into the overrun.
Inflater::Inflater(Pull pull) : pull_(std::move(pull)), window_(history + piece + overrun) {}

Inflater::Inflater(Pull pull, std::span<const std::uint8_t> made_before, unsigned skip_bits) : Inflater(std::move(pull))
{
    const std::span<const std::uint8_t> kept = made_before.last(std::min(made_before.size(), history));
    std::copy(kept.begin(), kept.end(), window_.begin());
    // Matches can reach the kept bytes, as they count in made_, but Read won't return them, as
    // given_ starts past them.
    made_ = given_ = kept.size();
    if (Need(skip_bits)) Take(skip_bits);
}

void Inflater::Refill()
{
    if (input_.size() - at_ >= 8) {
        at_ += LoadBits(input_.data() + at_, bits_, bit_count_);
        return;
    }
    // At 56 bits one more byte still fits in the 64; at 57 it would lose its top bit.
    while (bit_count_ <= 56) {
        if (at_ == input_.size()) {
            if (input_ended_) return;
            // The old span is used up by now, which matters because this call may invalidate it.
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

// The caller makes sure of the bits first with Need: bit_count_ is unsigned and would wrap below
// zero. Taking 2 from binary 1101 gives 01 and leaves 11.
std::uint32_t Inflater::Take(unsigned bits)
{
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << bits) - 1));
    bits_ >>= bits;
    bit_count_ -= bits;
    return value;
}

Reading Inflater::Decode(const Table& table, std::uint32_t& symbol)
{
    // An entry holds the code's length in its low byte, its kind in the next and the symbol in the
    // upper 16 bits. Nothing is consumed unless the result is done.
    const std::uint32_t entry = Lookup(table.entries.data(), table.bits, bits_);
    const unsigned length = entry & 0xFF;
    if ((entry & 0xFF00) == kind_invalid)  // unless the code may be cut short rather than wrong
        return bit_count_ < most_bits ? Reading::starved : Reading::invalid;
    // The look-up matched on bits beyond those the input really gave.
    if (length > bit_count_) return Reading::starved;
    bits_ >>= length;
    bit_count_ -= length;
    symbol = entry >> 16;
    return Reading::done;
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
        // All bytes made have been given here, so only the history must survive. With made_ at
        // 295000, the last 32768 bytes move to the front and total_ grows by 262232; total_ +
        // made_ stays the same, which the distance check relies on.
        if (made_ >= history + piece) {
            std::memmove(window_.data(), window_.data() + made_ - history, history);
            total_ += made_ - history;
            made_ = given_ = history;
        }
        // Decodes about as much as is still asked for. Bytes made before the input ran out are
        // still given, since the loop tests for them before starved_.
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
        // Bytes are loaded whole, so the remainder is what is left of the current byte: with 21
        // bits held, 5 are dropped.
        Take(bit_count_ % 8);
        if (!Need(32)) return false;
        const std::uint32_t length = Take(16), complement = Take(16);
        // The second field is the first inverted: length 5 comes as 0x0005 and 0xFFFA.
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
    case 2: {
        const char* failure = nullptr;
        const Reading read = inflate_tables::ReadDynamicTables(*this, lengths_, distances_, failure);
        if (read == Reading::invalid) throw EInflate(failure);
        // The header is partly consumed by now and can't be read again, so running out here has to
        // be final.
        if (read == Reading::starved) return false;
        block_ = Block::huffman;
        return true;
    }
    default:
        throw EInflate("invalid block type");
    }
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
        // Refill ORs new bytes in, so bits left here would corrupt them once at_ has moved on.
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
    // Also reached at once by an empty stored block. Where the limit came first, block_ stays
    // stored and the next call goes on with the rest.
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
            // It leaves a code it won't handle unconsumed, so the steps below decode that same
            // code and judge it.
            FastHuffman(limit);
            if (made_ >= limit) break;
        }
        // 48 bits cover the longest match: a 15-bit length code with 5 extra bits, then a 15-bit
        // distance code with 13.
        if (bit_count_ < 48) Refill();
        std::uint32_t symbol = 0;
        if (const Reading read = Decode(lengths_, symbol); read != Reading::done) {
            if (read == Reading::invalid) throw EInflate("invalid literal/length code");
            return false;
        }
        if (symbol < 256) {
            out[made_++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            block_ = Block::none;
            ended_ = last_block_;
            return true;
        }
        // The fixed code can spell 286 and 287, which have no length; the test also keeps index
        // within 0 to 28.
        if (symbol > 285) throw EInflate("invalid literal/length code");
        const std::uint32_t index = symbol - 257;
        if (!Need(length_extra[index])) return false;
        // Symbol 266 has base 13 and one extra bit, so it means 13 or 14.
        const std::uint32_t length = length_base[index] + Take(length_extra[index]);
        if (bit_count_ < most_bits) Refill();
        std::uint32_t code = 0;
        if (const Reading read = Decode(distances_, code); read != Reading::done) {
            if (read == Reading::invalid) throw EInflate("invalid distance code");
            return false;
        }
        if (code > 29) throw EInflate("invalid distance code");
        if (!Need(distance_extra[code])) return false;
        const std::uint32_t distance = distance_base[code] + Take(distance_extra[code]);
        // Counts all bytes made, those slid out too. A distance is at most 32768, and a slide
        // keeps that many, so a source that passes is still in the window.
        if (distance > total_ + made_) throw EInflate("invalid distance too far back");
        CopyMatch(out + made_, distance, length);
        made_ += length;
    }
    return true;
}

// Meant for after the stream's end: the unused bits of its last byte are dropped, then whole bytes
// still buffered come before those of the input.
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
