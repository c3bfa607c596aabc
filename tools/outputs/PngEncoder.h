// Lossless PNG, deflated by zlib on several threads: 8-bit RGB for a picture (RGBA with alpha), 8-bit grey for a
// mask (its level: 255 in range, 0 out, the weight on a soft edge), 1-bit grey for a hard mask
// (readers scale its 1 to 255). A picture may carry a colour profile (an iCCP chunk).
#pragma once

#include "base/Threads.h"
#include "tools/outputs/RowEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

// `start` starts its deflating threads; tests put one that refuses in its place. A picture
// carries `profile` unless it is empty.
std::unique_ptr<RowEncoder> MakePngEncoder(std::int32_t width, std::int32_t height, ImageKind kind, ByteSink sink,
                                           const threads::AnyStart& start = threads::StartThread{},
                                           const std::vector<std::uint8_t>& profile = {});
