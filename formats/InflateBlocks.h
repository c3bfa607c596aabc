// Deflate blocks decoded from bytes held in memory, from any block's start, without the 32 KiB
// made before it: a byte copied from there is kept as a marker of its place in that window
// until the window is known. So the pieces of one stream can be decoded at once, each from a
// block start found by trying every bit. Internal to formats/.
#pragma once

#include "base/Uncleared.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace inflate_blocks {

// What a piece makes: 0 to 255 a byte, window_marker + i byte i of the window before it.
inline constexpr std::uint16_t window_marker = 256;
inline constexpr std::size_t window_bytes = 32768;

// Made ahead of its writing, uncleared.
using Symbols = std::vector<std::uint16_t, Uncleared<std::uint16_t>>;

struct Piece {
    Symbols made;
    std::size_t end_bit = 0;  // where the block after the last one made starts
};

// Decodes the blocks from `start_bit` on, until one ends at or past `stop_bit`, or past the
// first block that brings `piece` to `most_made` symbols. False where the data breaks a rule or
// ends first, the stream's last block comes, or a block would bring `piece` past twice
// `most_made`: the caller's own inflater reads those.
bool DecodeBlocks(std::span<const std::uint8_t> data, std::size_t start_bit, std::size_t stop_bit,
                  std::size_t most_made, Piece& piece);

// The first bit in [from_bit, to_bit) where a dynamic block, not the last, starts with sound
// tables; none where there is none.
std::optional<std::size_t> FindBlockStart(std::span<const std::uint8_t> data, std::size_t from_bit, std::size_t to_bit);

// `made` as bytes into `out`, its markers replaced from `window`, the bytes made before it (at
// most 32 KiB, the last one last); false where a marker reaches before the window.
bool Resolve(std::span<const std::uint16_t> made, std::span<const std::uint8_t> window, std::uint8_t* out);

}  // namespace inflate_blocks
