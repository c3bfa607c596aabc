// A raw deflate stream decoded as its reader asks for bytes, the compressed bytes pulled as they
// are needed: stored, fixed and dynamic blocks, each rule of the format checked, so that a
// damaged stream fails where zlib fails, with zlib's words. Portable.
#pragma once

#include "formats/ImageReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// A stream breaking a rule of the format; what() is zlib's words for it.
class EInflate : public Exception {
public:
    using Exception::Exception;
};

namespace inflate_tables {
enum class Reading;
}

class Inflater {
public:
    // The next compressed bytes, staying valid until the next call; none where the input ends.
    using Pull = std::function<std::span<const std::uint8_t>()>;
    explicit Inflater(Pull pull);
    // Goes on with a stream from a block's start, `skip_bits` into the first byte pulled,
    // `history` being the bytes made before (up to 32 KiB, the last one last).
    Inflater(Pull pull, std::span<const std::uint8_t> history, unsigned skip_bits);

    // Fills `out` from the stream; fewer bytes where the stream ends (Ended()) or its input does
    // before it. Raises EInflate.
    std::size_t Read(std::span<std::uint8_t> out);
    bool Ended() const { return ended_; }
    // Once the stream has ended: the next byte after it, -1 where the input ends.
    int NextByte();

    struct Table {
        std::vector<std::uint32_t> entries;
        unsigned bits = 0;
    };

    // The bits of the stream, as ReadDynamicTables reads them.
    void Refill();
    bool Need(unsigned bits);
    std::uint32_t Take(unsigned bits);
    inflate_tables::Reading Decode(const Table& table, std::uint32_t& symbol);

private:
    bool DecodeSome(std::size_t limit);  // false where the input ends
    bool StartBlock();
    bool HuffmanBlock(std::size_t limit);
    void FastHuffman(std::size_t limit);
    bool StoredBlock(std::size_t limit);

    Pull pull_;
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
    std::uint64_t bits_ = 0;
    unsigned bit_count_ = 0;
    bool input_ended_ = false;

    std::vector<std::uint8_t> window_;  // the last 32 KiB made, then what is made next
    std::size_t made_ = 0, given_ = 0;  // in window_
    std::uint64_t total_ = 0;           // made before window_[0]

    enum class Block { none, stored, huffman } block_ = Block::none;
    bool last_block_ = false, ended_ = false;
    bool starved_ = false;  // the input ended before the stream
    std::uint32_t stored_left_ = 0;
    Table lengths_, distances_;
};
