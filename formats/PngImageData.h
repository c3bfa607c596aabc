// A PNG file's image data: its IDAT chunks read and their CRCs checked, and the zlib stream in
// them inflated into filtered rows ahead of the rows asked for, on a thread of its own where
// the system gives one (and on more by ParallelInflater). A few slots of rows are held at a
// time, so that memory stays that of a few bands however large the image. Internal to
// formats/.
#pragma once

#include "base/Threads.h"
#include "formats/ImageReader.h"
#include "formats/InflateParallel.h"

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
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
    ~PngImageData();  // stops the inflating
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // The next filtered row, valid until the next call. Raises EImageRead where the data is cut
    // short or damaged, once the rows before are given.
    std::span<const std::uint8_t> NextRow();

private:
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::size_t rows = 0;
    };
    // The inflating side.
    void Run() noexcept;
    void Fill(std::size_t index);
    void FinishStream();
    int HeaderByte();                           // -1 where the IDAT chunks end
    std::span<const std::uint8_t> Pull();       // for the inflater
    std::span<const std::uint8_t> NextInput();  // none where the IDAT chunks end
    void ReadExactly(std::span<std::uint8_t> bytes);
    // The rows' side.
    void TakeSlot();
    void CheckStreamEnd();

    ByteInput& input_;
    std::size_t row_bytes_;
    std::size_t rows_ = 0, rows_a_slot_ = 0;
    std::size_t slot_count_ = 0;  // slots of rows in the whole image
    std::vector<Slot> slots_;

    ParallelInflater inflater_;
    std::span<const std::uint8_t> pending_;  // of in_: read, not yet the inflater's
    std::vector<std::uint8_t> in_;
    std::uint32_t chunk_left_ = 0;
    uLong chunk_crc_ = 0;
    bool chunks_ended_ = false;
    // The stream's adler32 as its trailer gives it, for the rows' side to check.
    bool trailer_read_ = false;
    uLong trailer_ = 0;

    std::size_t taken_ = 0, row_in_slot_ = 0;  // the rows' side: slots taken, rows given of the last
    uLong adler_ = 1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0, released_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
    threads::Workers thread_;  // last: it ends before what it uses; none where it was refused
};
