// Blocks of 4 x 4 x 4 stored colours, each settled (every colour weighs 0, or every colour
// 255) or open; private to this room. The cube is split from the whole down until each block is
// settled or small, by a rule that bounds a box of colours.
#pragma once

#include "base/Threads.h"
#include "engine/pixels/Color32.h"
#include "engine/pixels/CpuFeatures.h"
#include "profiles/BlockStatesAvx2.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class BlockStates {
public:
    static constexpr std::uint8_t open = 1;  // no weight's own value: weights 1..254 never settle a block

    // `settle(low, high)`, for the box of colours between two corners: 0 or 255 when every
    // colour in it weighs that, `open` otherwise. Without a rule, every block is open.
    BlockStates() : states_(blocks_per_side * blocks_per_side * blocks_per_side + gathered_past_end, open) {}

    // On up to `threads` threads (this one among them): the cubes of 64 levels a side are split
    // each on its own, in turn, so that a range's bounds are worked out while a photo's first
    // rows decode. `settle` is called from each at once.
    template <class Settle>
    void Classify(Settle&& settle, unsigned threads = 1)
    {
        constexpr int side = 64, cubes = (256 / side) * (256 / side) * (256 / side);
        std::atomic<int> next = 0;
        const auto split = [&] {
            for (int k; (k = next.fetch_add(1)) < cubes;)
                Split((k >> 4 & 3) * side, (k >> 2 & 3) * side, (k & 3) * side, side, settle);
        };
        threads::Workers helpers(threads > 1 ? threads - 1 : 0, split);
        split();
    }

    // Each pixel's weight: a settled block's, or `weigh(colours, count, weights)` of the pixels
    // of open blocks, a chunk at a time.
    template <class Weigh>
    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights, Weigh&& weigh) const
    {
        constexpr std::size_t chunk = 1024;
        std::array<TColor32, chunk> opened;
        std::array<std::size_t, chunk> where;
        std::array<std::uint8_t, chunk> found;
        for (std::size_t done = 0; done < count; done += chunk) {
            const std::size_t end = done + std::min(chunk, count - done);
            LookUp(stored + done, end - done, weights + done);
            // The open ones are few: found by the library's fast search for one byte value.
            std::size_t n = 0;
            for (const std::uint8_t* at = weights + done;
                 (at = static_cast<const std::uint8_t*>(
                      std::memchr(at, open, static_cast<std::size_t>(weights + end - at))));
                 ++at) {
                const auto i = static_cast<std::size_t>(at - weights);
                opened[n] = stored[i];
                where[n++] = i;
            }
            if (n == 0) continue;
            weigh(opened.data(), n, found.data());
            for (std::size_t k = 0; k < n; ++k) weights[where[k]] = found[k];
        }
    }

private:
    static constexpr int block_shift = 2;
    static constexpr int block_size = 1 << block_shift;
    static constexpr std::size_t blocks_per_side = 256 / block_size;

    // The AVX2 look-up reads a word where it wants the byte at its start.
    static constexpr std::size_t gathered_past_end = 3;

    void LookUp(const TColor32* stored, std::size_t count, std::uint8_t* weights) const
    {
        // (The table's start held apart: a byte written may alias anything else.)
        const std::uint8_t* const states = states_.data();
#if defined(SELKORA_AVX2)
        if (CpuHasAvx2()) return avx2::BlockStatesOf(stored, count, states, weights);
#endif
        for (std::size_t i = 0; i < count; ++i) weights[i] = states[BlockOfColour(stored[i])];
    }

    static TColor32 Opaque(int red, int green, int blue)
    {
        return 0xFF000000u | static_cast<TColor32>(red << 16 | green << 8 | blue);
    }

    static std::size_t BlockOf(int red, int green, int blue)
    {
        return ((static_cast<std::size_t>(red >> block_shift) * blocks_per_side) +
                static_cast<std::size_t>(green >> block_shift)) *
                   blocks_per_side +
               static_cast<std::size_t>(blue >> block_shift);
    }

    // BlockOf the colour's channels, by masks and shifts alone.
    static std::size_t BlockOfColour(TColor32 c)
    {
        static_assert(block_shift == 2 && blocks_per_side == 64);
        return ((c >> 6) & 0x3F000u) | ((c >> 4) & 0xFC0u) | ((c >> 2) & 0x3Fu);
    }

    template <class Settle>
    void Split(int red, int green, int blue, int size, Settle& settle)
    {
        const int last = size - 1;
        const std::uint8_t state = settle(Opaque(red, green, blue), Opaque(red + last, green + last, blue + last));
        if (state != open) {
            for (int r = red; r < red + size; r += block_size)
                for (int g = green; g < green + size; g += block_size)
                    for (int b = blue; b < blue + size; b += block_size) states_[BlockOf(r, g, b)] = state;
            return;
        }
        if (size == block_size) return;
        const int half = size / 2;
        for (int r = red; r < red + size; r += half)
            for (int g = green; g < green + size; g += half)
                for (int b = blue; b < blue + size; b += half) Split(r, g, b, half, settle);
    }

    std::vector<std::uint8_t> states_;
};
