// Encodes a picture into the very bytes that JPEGEncoder makes of it, on several threads: the
// rows are cut into strips of whole MCUs as they come (whole MCU rows, or runs of MCUs along
// one), each strip is coded on a worker, and the strips' entropy-coded data are joined at bit
// level, in order, behind the headers that JPEGEncoder writes. Portable.
#pragma once

#include "base/Threads.h"
#include "jpeg/JpegEncoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How the picture is cut: strips of `mcu_rows` MCU rows, or, where `mcu_columns` MCUs are fewer
// than a row holds, runs of that many along one MCU row; 0 for what suits the picture.
struct StripLayout {
    std::int32_t mcu_rows = 0, mcu_columns = 0;
};

class JpegStripEncoder {
public:
    // `workers` threads code the strips; a few per worker are held at once, with the MCU rows
    // they lie in. Where the system starts no thread, the caller codes them. Raises EJPEG.
    JpegStripEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink,
                     std::size_t workers, StripLayout layout = {}, threads::AnyStart start = {});
    ~JpegStripEncoder();
    JpegStripEncoder(const JpegStripEncoder&) = delete;
    JpegStripEncoder& operator=(const JpegStripEncoder&) = delete;

    // As JPEGEncoder's.
    void WriteRows(const TColor32* rows, std::int32_t count);
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
