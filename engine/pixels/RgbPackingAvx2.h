// The AVX2 forms of RgbImage's packing, eight pixels at a time, which it calls where the
// processor has AVX2 (CpuHasAvx2). Each does the run's first pixels, as many as it can while
// it reads and writes only the run's own bytes, and returns how many; the caller does the rest.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>
#include <cstdint>

namespace avx2 {

// Each pixel's blue, green and red bytes, in that order.
std::size_t PackRgb(const TColor32* pixels, std::size_t count, std::uint8_t* bytes);
// Back, opaque.
std::size_t UnpackRgb(const std::uint8_t* bytes, std::size_t count, TColor32* pixels);

}  // namespace avx2
