// Private to the JPEG layer: Huffman coding of baseline blocks with fixed tables, into bit
// strings that are joined at bit level afterwards, so that parts of one scan can be coded apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace baseline {

// A block's 64 quantized coefficients in natural order, as libjpeg holds them.
using Block = std::array<std::int16_t, 64>;

// The code of each symbol of one table.
struct HuffmanCodes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> size{};  // 0 for a symbol the table lacks
};
// From a table as a DHT segment holds it: how many codes of each length 1 to 16, and their symbols.
HuffmanCodes CodesOf(std::span<const std::uint8_t, 17> counts, std::span<const std::uint8_t, 256> symbols);

// Bits one after the other, first bit highest, no byte stuffing.
class BitString {
public:
    // `size` at most 27 bits, those of `bits` above them clear.
    void Put(std::uint32_t bits, int size)
    {
        pending_ = (pending_ << size) | bits;
        pending_count_ += size;
        if (pending_count_ >= 32) FlushWord();
    }
    // Bits `from` to `to` (not included) of `bytes`, first bit highest.
    void AppendBits(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to);
    // Once the last bit went in: the whole bytes, then the bits of the last part byte.
    void Close();
    std::uint64_t BitCount() const { return 8 * std::uint64_t{bytes_.size()} + std::uint64_t(pending_count_); }
    // The 1-bits it ends with, once closed.
    int TrailingOnes() const;
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::uint32_t TailBits() const { return static_cast<std::uint32_t>(pending_); }
    int TailCount() const { return pending_count_; }
    void Clear();

private:
    void FlushWord();

    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;  // of bytes_, until Close
    std::uint64_t pending_ = 0;
    int pending_count_ = 0;
};

// The tables that code one component's blocks and its DC prediction.
struct ComponentCoder {
    const HuffmanCodes* dc = nullptr;
    const HuffmanCodes* ac = nullptr;
    int last_dc = 0;  // the DC of the component's block coded last
};
void CodeBlock(const std::int16_t* block, ComponentCoder& coder, BitString& out);
// The block's AC coefficients alone, as CodeBlock codes them after its DC.
void CodeAc(const std::int16_t* block, const HuffmanCodes& ac, BitString& out);

// Entropy-coded data as it goes in the file: 0xFF followed by a zero byte, 1-bits to end it.
class StuffedBytes {
public:
    void Append(const BitString& bits);
    // Whole bytes of bits, after those already in.
    void AppendBytes(std::span<const std::uint8_t> bytes);
    // Pads the last byte with 1-bits.
    void Close();
    // Bytes that go in as they are: the markers around the data.
    void AppendRaw(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // The whole bytes made so far, which Clear() lets go of.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    void Put(std::uint32_t bits, int size);
    void Emit(std::uint8_t byte)
    {
        bytes_.push_back(byte);
        if (byte == 0xFF) bytes_.push_back(0);
    }

    std::vector<std::uint8_t> bytes_;
    std::uint64_t pending_ = 0;
    int pending_count_ = 0;  // below 8 between calls
};

}  // namespace baseline
