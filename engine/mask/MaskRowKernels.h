// The row work behind MaskBits and the clean-up: a plain form that any processor runs and, on
// x86, an SSE2 form. The public functions take the fastest that the build has; both are
// declared here so that the tests can hold one against the other.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>
#include <cstdint>

namespace mask_rows {

// pack, unpack and apply do what PackMaskRow, UnpackMaskRow and ApplyMaskRow (MaskBits.h) do;
// update serves the clean-up of a 32-bit mask.
struct Kernels {
    void (*pack)(const TColor32* mask, std::int32_t width, std::uint64_t* bits);
    void (*unpack)(const std::uint64_t* bits, std::int32_t width, TColor32* mask);
    void (*apply)(const TColor32* source, const std::uint64_t* bits, std::int32_t width, TColor32* picture);
    // Brings the first `count` (at most 64) pixels into line with the bits: mask_black where
    // the bit is clear; where it is set, mask_white in place of mask_black, any other value kept.
    void (*update)(TColor32* pixels, std::size_t count, std::uint64_t bits);
};

extern const Kernels plain;
#if defined(__SSE2__)
extern const Kernels sse2;
#endif

const Kernels& fastest();

}  // namespace mask_rows
