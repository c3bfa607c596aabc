// A PNG file's image data: its IDAT chunks read and their CRCs checked, and the zlib stream in
// them inflated into filtered rows ahead of the rows asked for (RowsAhead), on a thread of its
// own where the system gives one (and on more by ParallelInflater). Internal to formats/.
#pragma once

#include "base/Threads.h"
#include "formats/ImageReader.h"
#include "formats/InflateParallel.h"
#include "formats/RowsAhead.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PngImageData {
public:
    // `input` stands just after the first IDAT chunk's length and type, and that chunk holds
    // `first_length` bytes; each row is `row_bytes` long, its filter type byte included. The
    // inflating takes a thread of its own, from `start` (which tests replace), and `threads`
    // in all, unless told to stay on the calling thread.
    PngImageData(ByteInput& input, std::uint32_t first_length, std::size_t row_bytes, std::int32_t rows,
                 unsigned threads, const threads::AnyStart& start = threads::StartThread{});
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // The next filtered row, valid until the next call. Raises EImageRead where the data is cut
    // short or damaged, once the rows before are given.
    std::span<const std::uint8_t> NextRow() { return rows_.NextRow(); }

private:
    void Fill(std::size_t index, std::span<std::uint8_t> rows, bool last);
    void FinishStream();
    int HeaderByte();                           // -1 where the IDAT chunks end
    std::span<const std::uint8_t> Pull();       // for the inflater
    std::span<const std::uint8_t> NextInput();  // none where the IDAT chunks end
    void ReadExactly(std::span<std::uint8_t> bytes);

    ByteInput& input_;
    ParallelInflater inflater_;
    std::span<const std::uint8_t> pending_;  // of in_: read, not yet the inflater's
    std::vector<std::uint8_t> in_;
    std::uint32_t chunk_left_ = 0;
    uLong chunk_crc_ = 0;
    bool chunks_ended_ = false;
    RowsAhead rows_;  // last: its thread ends before what it uses
};
