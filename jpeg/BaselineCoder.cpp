/*
 * Turns blocks of quantised coefficients into baseline JPEG Huffman data. CodesOf builds the code
 * tables, and CodeBlock and CodeAc write code words with their extra bits into a BitString, which
 * holds plain bits without stuffing. Once closed, a BitString is whole bytes and a tail of under
 * eight bits, which StuffedBytes joins to what it already holds at any bit position. The zero
 * after each 0xFF is added at that last step, because byte boundaries are settled only there.
 */
#include "jpeg/BaselineCoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace baseline {

namespace {

// Zig-zag position to natural position.
constexpr std::array<std::uint8_t, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Both have size 0 in the low four bits: 0xF0 stands for sixteen zeros, 0x00 for nothing but zeros
// up to the block's end.
constexpr int zero_run = 0xF0, end_of_block = 0x00;

// A coefficient's size category and its extra bits (negative values as one less, in that many bits).
struct Magnitude {
    int size;
    std::uint32_t bits;
};
// For -5 the size is 3 and the bits are those of -6 cut to three, 010; for 5 they are 101. Zero
// gives size 0 and no bits.
inline Magnitude MagnitudeOf(int value)
{
    const int sign = value >> 31;  // all ones for a negative value
    const auto magnitude = static_cast<unsigned>((value ^ sign) - sign);
    const int size = static_cast<int>(std::bit_width(magnitude));
    const auto bits = static_cast<unsigned>(value + sign);
    return {size, bits & ((1u << size) - 1u)};
}

}  // namespace

// counts[0] is not used. With no code of length 1 and one of length 2, that one is 00, and the
// codes of length 3 start at 010.
HuffmanCodes CodesOf(std::span<const std::uint8_t, 17> counts, std::span<const std::uint8_t, 256> symbols)
{
    // Codes of each length in turn, counting up.
    HuffmanCodes codes;
    std::uint32_t code = 0;
    std::size_t symbol = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
        // The bound on symbol keeps counts that add up to more than 256 from reading past the
        // symbols.
        for (int i = 0; i < counts[length] && symbol < 256; ++i, ++symbol) {
            const std::uint8_t value = symbols[symbol];
            codes.code[value] = static_cast<std::uint16_t>(code++);
            codes.size[value] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

// Needs at least 32 pending bits and moves the oldest 32 out, highest first. Bits already written
// stay above the count in pending_ and are cut off by the cast. Until Close, bytes_ is larger than
// its content and used_ marks the end.
void BitString::FlushWord()
{
    pending_count_ -= 32;
    const auto word = static_cast<std::uint32_t>(pending_ >> pending_count_);
    if (used_ + 4 > bytes_.size()) bytes_.resize(std::max<std::size_t>(bytes_.size() * 2, 4096));
    std::uint8_t* at = bytes_.data() + used_;
    at[0] = static_cast<std::uint8_t>(word >> 24);
    at[1] = static_cast<std::uint8_t>(word >> 16);
    at[2] = static_cast<std::uint8_t>(word >> 8);
    at[3] = static_cast<std::uint8_t>(word);
    used_ += 4;
}

void BitString::Close()
{
    // The spare room goes first, so that push_back adds right after the used bytes. used_ does not
    // count the bytes added here, so a later FlushWord would write over them: Clear comes before
    // reuse.
    bytes_.resize(used_);
    while (pending_count_ >= 8) {
        pending_count_ -= 8;
        bytes_.push_back(static_cast<std::uint8_t>(pending_ >> pending_count_));
    }
    // Leaves just the tail: of 21 pending bits, two bytes are stored and 5 bits stay.
    pending_ &= (std::uint64_t{1} << pending_count_) - 1;
}

void BitString::Clear()
{
    bytes_.clear();
    used_ = 0;
    pending_ = 0;
    pending_count_ = 0;
}

// The DC value is coded as its difference from the block before, so a component's blocks must come
// in order with the same coder. After 10, a 7 gives -3: the code for size 2, then the bits 00.
void CodeBlock(const std::int16_t* block, ComponentCoder& coder, BitString& out)
{
    const Magnitude dc = MagnitudeOf(block[0] - coder.last_dc);
    coder.last_dc = block[0];
    const auto dc_symbol = static_cast<std::size_t>(dc.size);
    out.Put((std::uint32_t{coder.dc->code[dc_symbol]} << dc.size) | dc.bits, coder.dc->size[dc_symbol] + dc.size);
    CodeAc(block, *coder.ac, out);
}

void CodeAc(const std::int16_t* block, const HuffmanCodes& ac, BitString& out)
{
    // The coefficients in zig-zag order and where they are not zero, so that runs of zeros are
    // counted, not walked.
    std::array<std::int16_t, 64> ordered;
    // Bit k stands for zig-zag position k. Bit 0, the DC value, stays clear, so ordered[0] is
    // never read though it is not set.
    std::uint64_t nonzero = 0;
    for (std::size_t k = 1; k < 64; ++k) {
        ordered[k] = block[zigzag[k]];
        nonzero |= std::uint64_t{ordered[k] != 0} << k;
    }
    int last = 0;
    // Each round takes the lowest set bit and then clears it.
    for (; nonzero != 0; nonzero &= nonzero - 1) {
        const int at = std::countr_zero(nonzero);
        int run = at - last - 1;
        // A symbol has room for a run of 15 at most. A 5 at position 20 after a coefficient at 2
        // has a run of 17: one zero_run, then run 1 and size 3, symbol 0x13.
        for (; run > 15; run -= 16) out.Put(ac.code[zero_run], ac.size[zero_run]);
        const Magnitude coefficient = MagnitudeOf(ordered[static_cast<std::size_t>(at)]);
        const auto symbol = static_cast<std::size_t>((run << 4) + coefficient.size);
        out.Put((std::uint32_t{ac.code[symbol]} << coefficient.size) | coefficient.bits,
                ac.size[symbol] + coefficient.size);
        last = at;
    }
    // A coefficient at position 63 fills the block, and no end is written; a block without AC
    // coefficients is this code alone.
    if (last < 63) out.Put(ac.code[end_of_block], ac.size[end_of_block]);
}

// from and to are bit positions, counted from the highest bit of the first byte; to is not
// included.
void BitString::AppendBits(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to)
{
    // 24 bits at a time from a window of the four bytes round them.
    while (from < to) {
        const auto size = static_cast<int>(std::min<std::uint64_t>(24, to - from));
        const std::size_t at = static_cast<std::size_t>(from / 8);
        std::uint32_t window = 0;
        for (std::size_t i = 0; i < 4; ++i) window = (window << 8) | (at + i < bytes.size() ? bytes[at + i] : 0u);
        // At most 7 bits skipped and 24 taken make 31, so the four-byte window is always enough.
        const int skip = static_cast<int>(from % 8);
        Put((window >> (32 - skip - size)) & ((1u << size) - 1u), size);
        from += static_cast<std::uint64_t>(size);
    }
}

// Counts back from the last bit, going on to the bytes only if all pending bits are ones. bytes_
// must have been cut to its content, as Close does. A tail of 111 after the bytes 0xF1 0xFF gives
// 3 + 8 + 1 = 12.
int BitString::TrailingOnes() const
{
    int ones = std::min(std::countr_one(static_cast<std::uint32_t>(pending_)), pending_count_);
    if (ones < pending_count_) return ones;
    for (auto byte = bytes_.rbegin(); byte != bytes_.rend(); ++byte) {
        const int in_byte = std::countr_one(*byte);
        ones += in_byte;
        if (in_byte < 8) break;
    }
    return ones;
}

// bits must have nothing set above size, as it is joined by a plain or. Fewer than eight bits are
// pending afterwards, which AppendBytes relies on.
void StuffedBytes::Put(std::uint32_t bits, int size)
{
    pending_ = (pending_ << size) | bits;
    pending_count_ += size;
    while (pending_count_ >= 8) {
        pending_count_ -= 8;
        Emit(static_cast<std::uint8_t>(pending_ >> pending_count_));
    }
}

void StuffedBytes::Append(const BitString& bits)
{
    AppendBytes(bits.Bytes());
    Put(bits.TailBits(), bits.TailCount());
}

void StuffedBytes::AppendBytes(std::span<const std::uint8_t> bytes)
{
    // Room for every byte stuffed, given back below.
    const std::size_t start = bytes_.size();
    // The loop below writes through a bare pointer, so the room must cover the worst case, where
    // each byte is 0xFF and takes two.
    bytes_.resize(start + 2 * bytes.size() + 16);
    std::uint8_t* out = bytes_.data() + start;
    const int shift = pending_count_;
    std::uint64_t pending = pending_;
    std::size_t i = 0;
    // Eight bytes at a time, shifted by the bits still pending here; a word holding 0xFF goes
    // byte by byte, each 0xFF followed by its zero.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        // With 3 bits pending, these come first, then the word's upper 61; its lower 3 wait in
        // pending. The count of pending bits therefore stays the same for each word. A shift of 0
        // is apart because shifting by 64 is undefined.
        const std::uint64_t joined = shift == 0 ? word : (pending << (64 - shift)) | (word >> shift);
        pending = word;
        const std::uint64_t inverted = ~joined;
        // A 0xFF in joined is a zero byte in inverted, and this is the usual test for a zero byte
        // in a word.
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
            std::uint64_t stored = joined;
            if constexpr (std::endian::native == std::endian::little) stored = __builtin_bswap64(stored);
            std::memcpy(out, &stored, 8);
            out += 8;
            continue;
        }
        for (int byte = 56; byte >= 0; byte -= 8) {
            *out = static_cast<std::uint8_t>(joined >> byte);
            if (*out++ == 0xFF) *out++ = 0;
        }
    }
    bytes_.resize(static_cast<std::size_t>(out - bytes_.data()));
    // Must be stored before the last bytes, up to seven, go through Put, which carries on from it.
    pending_ = pending;
    for (; i < bytes.size(); ++i) Put(bytes[i], 8);
}

void StuffedBytes::Close()
{
    // Fills the last byte with ones, as JPEG asks: 5 pending bits get 111. With nothing pending
    // nothing is added.
    if (pending_count_ > 0) Put((1u << (8 - pending_count_)) - 1u, 8 - pending_count_);
}

}  // namespace baseline
