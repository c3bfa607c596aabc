// BlockStates' look-up built for AVX2, in BlockStatesAvx2.cpp (where the build has it); private
// to this room.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(SELKORA_AVX2)
namespace avx2 {
// Each pixel's block state: states[BlockOfColour(stored[i])], the table readable three bytes
// past its last block.
void BlockStatesOf(const std::uint32_t* stored, std::size_t count, const std::uint8_t* states, std::uint8_t* weights);
}  // namespace avx2
#endif
