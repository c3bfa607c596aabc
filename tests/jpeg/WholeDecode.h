// The pixels of one decoder over a whole file, for the decodes in parts to match.
#pragma once

#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "tests/common/JpegFixtures.h"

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

// The test pattern as a JPEG with luma sampled h x v (the chroma once), standard tables or ones
// made for it.
inline std::vector<std::uint8_t> SampledPattern(const int (&sampling)[2], int width, int height,
                                                bool optimize_coding = false)
{
    fixtures::JpegOptions options;
    options.luma_sampling[0] = sampling[0];
    options.luma_sampling[1] = sampling[1];
    options.optimize_coding = optimize_coding;
    return fixtures::EncodeJpeg(fixtures::Pattern(width, height), options);
}
