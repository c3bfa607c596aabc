// Encodes a picture into the very bytes that JPEGEncoder makes of it, on several threads: the
// rows are cut into strips of whole MCU rows as they come, each strip is coded on a worker, and
// the strips' entropy-coded data are joined at bit level, in order, behind the headers that
// JPEGEncoder writes. Portable.
#pragma once

#include "base/Threads.h"
#include "jpeg/JpegEncoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class JpegStripEncoder {
public:
    // `workers` threads code the strips, of `strip_mcu_rows` MCU rows each (0: as suits the
    // picture and the workers); a few strips per worker are held at once. Where the system
    // starts no thread, the caller codes them. Raises EJPEG.
    JpegStripEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink,
                     std::size_t workers, std::int32_t strip_mcu_rows = 0, threads::AnyStart start = {});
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
