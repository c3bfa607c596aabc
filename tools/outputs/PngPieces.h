// The PNG writer's image data, one zlib stream deflated in pieces on several threads at once:
// each piece starts from the last 32 KB of the one before as its dictionary, so it compresses
// about as well as one stream would, and ends on a byte boundary with no final bit, so that the
// pieces join into one stream.
#pragma once

#include "base/Threads.h"
#include "base/Uncleared.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <zlib.h>

using Bytes = std::vector<std::uint8_t, Uncleared<std::uint8_t>>;

// The CRC of a chunk's type and data.
uLong ChunkCrc(std::string_view type, const Bytes& data);

// One piece of the image data: filtered rows in, the data of an IDAT chunk out. Its buffers
// go round again for a later piece.
struct Piece {
    Bytes dictionary, input;
    bool first = false, last = false;
    enum class State { waiting, taken, done } state = State::waiting;
    Bytes deflated;
    uLong adler = 0, crc = 0;  // of the input, and of the chunk
    std::exception_ptr error;

    void Reuse();
};

// zlib's stream, ended on every path.
class Deflater {
public:
    explicit Deflater(int strategy);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates `input` onto the end of `out`: the final block when `last`, else up to a byte
    // boundary.
    void Run(const Bytes& dictionary, const Bytes& input, bool last, Bytes& out);

private:
    z_stream stream_{};
};

// Pieces deflated by worker threads, and by the caller while it waits, handed back in order.
class PieceQueue {
public:
    using Ready = std::function<void(std::unique_ptr<Piece>)>;

    PieceQueue(int strategy, bool parallel, const threads::AnyStart& start);
    ~PieceQueue();
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;

    // Queues the piece; hands the ones done to `ready`, oldest first, while too many wait.
    void Add(std::unique_ptr<Piece> piece, const Ready& ready);
    // Every piece to `ready`.
    void Finish(const Ready& ready);

private:
    void Work();
    Piece* Waiting();
    void CompressOne(std::unique_lock<std::mutex>& lock, Piece& piece, std::optional<Deflater>& deflater);
    void Drain(std::unique_lock<std::mutex>& lock, std::size_t keep, const Ready& ready);

    const int strategy_;
    std::optional<Deflater> deflater_;  // the caller's
    std::size_t max_pending_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Piece>> pieces_;
    bool stopping_ = false;
    threads::Workers workers_;
};
