// Writing a picture as a WebP file through libwebp: rows in, the file's bytes out, lossy at a
// quality or lossless, with an ICC profile where given. Portable.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstdint>
#include <memory>
#include <vector>

struct WebpSettings {
    int quality = 90;  // 1..100, for lossy files
    bool lossless = false;
    bool keep_alpha = false;        // else every pixel is written opaque
    std::vector<std::uint8_t> icc;  // the profile, stored in an ICCP chunk
};

// WebP's own limit on each side.
inline constexpr std::int32_t webp_max_side = 16383;

class WebpWriter {
public:
    // Raises Exception when a side is past webp_max_side, EOutOfMemory.
    WebpWriter(std::int32_t width, std::int32_t height, WebpSettings settings);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    // The next `count` rows, top-down, `width` pixels each.
    void WriteRows(const TColor32* rows, std::int32_t count);
    // Encodes once every row was given. Raises Exception.
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
