// Encodes pictures as JPEG streams through libjpeg (API 62). Portable.
#pragma once

#include "engine/pixels/Color32.h"
#include "jpeg/JpegMetadata.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Takes an encoder's bytes as they come, in order; may raise.
using ByteSink = std::function<void(std::span<const std::uint8_t> bytes)>;

// Encodes a picture as Save writes it: JFIF, baseline, YCbCr 4:2:0, standard tables at the
// given quality, floating-point DCT. Rows go in top row first, in as many pieces as suit the
// caller; only the alpha byte of a pixel is ignored. The stream builds up in memory, or goes
// to `sink` piece by piece.
// What may differ from Save: quality, chroma sampling, and APPn markers written right after
// the JFIF marker, as they are (at most 65533 bytes each).
struct JpegEncoding {
    int quality = 90;
    int sampling = 420;  // 444, 422 or 420
    std::vector<JpegMarker> markers;
};

// Luma's sampling factors against chroma's (1 x 1) for an encoding's `sampling`.
struct LumaSampling {
    int horizontal, vertical;
};
constexpr LumaSampling LumaSamplingOf(int sampling)
{
    return {sampling == 444 ? 1 : 2, sampling == 420 ? 2 : 1};
}

class JPEGEncoder {
public:
    JPEGEncoder(std::int32_t width, std::int32_t height, int quality, ByteSink sink = {});  // raises EJPEG
    JPEGEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink = {});
    ~JPEGEncoder();
    JPEGEncoder(const JPEGEncoder&) = delete;
    JPEGEncoder& operator=(const JPEGEncoder&) = delete;

    // `count` rows of Width() pixels each, one after the other in memory.
    void WriteRows(const TColor32* rows, std::int32_t count);
    // The whole stream, once every row went in (empty with a sink). Raises EJPEG, or what the
    // sink raised.
    std::vector<std::uint8_t> Finish();

    // What this encoder writes before the entropy-coded data of such a picture: SOI, JFIF, the
    // markers, DQT, SOF, DHT and SOS. Raises EJPEG.
    static std::vector<std::uint8_t> Headers(std::int32_t width, std::int32_t height, const JpegEncoding& encoding);

private:
    struct State;
    std::unique_ptr<State> state_;
};
