// The pixels of one decoder over a whole file, for the decodes in parts to match.
#pragma once

#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"

#include <cstdint>
#include <vector>

inline std::vector<TColor32> DecodeWhole(const std::vector<std::uint8_t>& file)
{
    JpegDecoder decoder(file);
    decoder.Start(false);
    const JpegFrame& frame = decoder.Frame();
    std::vector<TColor32> pixels(sizes::pixels(frame.height, frame.width));
    decoder.ReadRows(0, frame.height, [&](std::int32_t y) { return pixels.data() + sizes::pixels(y, frame.width); });
    return pixels;
}
