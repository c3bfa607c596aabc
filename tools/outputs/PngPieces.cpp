/*
 * Deflates the image data in pieces on several threads and gives them back in image order. Pieces
 * sit in one deque in the order of Add; the workers and the calling thread each take the oldest
 * waiting one and compress it outside the lock with a Deflater of their own. Drain alone removes
 * pieces, and only from the front, so a piece that finishes early stays until those before it are
 * done. One mutex guards the deque and the piece states, and one condition variable tells of both
 * new and finished work. Finish must follow the last Add, since the destructor drops what still
 * waits.
 */
#include "tools/outputs/PngPieces.h"

#include "base/Errors.h"

#include <algorithm>
#include <new>
#include <thread>

namespace {

constexpr unsigned max_threads = 8;

// A deflater for each thread, made when first needed.
void Compress(Piece& piece, int strategy, std::optional<Deflater>& deflater)
{
    if (!deflater) deflater.emplace(strategy);
    piece.deflated.clear();
    // Read as one number, 0x7801 is 30721 = 31 * 991; zlib requires a multiple of 31.
    if (piece.first) piece.deflated = {0x78, 0x01};  // deflate, 32 KB window, fastest level
    deflater->Run(piece.dictionary, piece.input, piece.last, piece.deflated);
    // Starts from 1, the Adler-32 of no data, so the value stands for this piece alone and
    // adler32_combine can join it to its neighbours'.
    piece.adler = adler32(1, piece.input.data(), static_cast<uInt>(piece.input.size()));
    piece.crc = ChunkCrc("IDAT", piece.deflated);
}

}  // namespace

uLong ChunkCrc(std::string_view type, const Bytes& data)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    // zlib takes no data pointer for the start of a new CRC.
    return data.empty() ? crc : crc32(crc, data.data(), static_cast<uInt>(data.size()));
}

// clear() keeps the capacity, which is the gain of reuse. The checksums may stay stale, as
// Compress overwrites them.
void Piece::Reuse()
{
    dictionary.clear();
    input.clear();
    deflated.clear();
    first = last = false;
    state = State::waiting;
    error = nullptr;
}

Deflater::Deflater(int strategy)
{
    // Its tables are set up once; each piece starts from a reset.
    // Raw deflate: the zlib header and check value are the container's, written apart.
    const int result = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, strategy);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw Exception("PNG: zlib cannot start");
}

Deflater::~Deflater()
{
    deflateEnd(&stream_);
}

void Deflater::Run(const Bytes& dictionary, const Bytes& input, bool last, Bytes& out)
{
    // The order matters: a reset would discard a dictionary set before it.
    deflateReset(&stream_);
    if (!dictionary.empty()) deflateSetDictionary(&stream_, dictionary.data(), static_cast<uInt>(dictionary.size()));
    stream_.next_in = const_cast<Bytef*>(input.data());  // zlib only reads it
    stream_.avail_in = static_cast<uInt>(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    // `out` may already hold the two header bytes, so output starts after them.
    std::size_t used = out.size();
    out.resize(used + deflateBound(&stream_, stream_.avail_in) + 16);
    for (;;) {
        if (used == out.size()) out.resize(out.size() + (std::size_t{1} << 16));
        stream_.next_out = out.data() + used;
        stream_.avail_out = static_cast<uInt>(out.size() - used);
        const int result = deflate(&stream_, flush);
        used = out.size() - stream_.avail_out;
        // A sync flush is complete only if room is left over; a full buffer may mean more output
        // is pending, so the loop goes round again.
        if (result == Z_STREAM_END || (!last && result == Z_OK && stream_.avail_out > 0)) break;
        if (result != Z_OK && result != Z_BUF_ERROR) throw Exception("PNG: zlib failed");
    }
    out.resize(used);
}

PieceQueue::PieceQueue(int strategy, bool parallel, const threads::AnyStart& start) : strategy_(strategy)
{
    if (!parallel) return;
    const unsigned threads = std::min(std::max(1u, std::thread::hardware_concurrency()), max_threads);
    // Where the system refuses some, or all: the caller deflates what they do not.
    workers_.Add(
        threads, [this] { Work(); }, start);
    // The 1 is the caller: 8 workers give 18 pieces, none give 2. Without `parallel` the limit
    // stays 1, so the second Add deflates the first piece itself.
    max_pending_ = 2 * (workers_.Running() + 1);
}

PieceQueue::~PieceQueue()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, or a worker between its check and its wait could miss the wake-up
        // and Join would hang.
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.Join();
}

void PieceQueue::Add(std::unique_ptr<Piece> piece, const Ready& ready)
{
    std::unique_lock lock(mutex_);
    pieces_.push_back(std::move(piece));
    changed_.notify_one();
    Drain(lock, max_pending_, ready);
}

void PieceQueue::Finish(const Ready& ready)
{
    std::unique_lock lock(mutex_);
    Drain(lock, 0, ready);
}

void PieceQueue::Work()
{
    std::optional<Deflater> deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || Waiting(); });
        if (stopping_) return;
        CompressOne(lock, *Waiting(), deflater);
    }
}

Piece* PieceQueue::Waiting()
{
    for (const auto& piece : pieces_)
        if (piece->state == Piece::State::waiting) return piece.get();
    return nullptr;
}

void PieceQueue::CompressOne(std::unique_lock<std::mutex>& lock, Piece& piece, std::optional<Deflater>& deflater)
{
    // Marked before the unlock so that no other thread takes it. The reference stays good
    // meanwhile: Drain removes only done pieces, and the deque holds pointers.
    piece.state = Piece::State::taken;
    lock.unlock();
    try {
        Compress(piece, strategy_, deflater);
    } catch (...) {
        // Kept for Drain to rethrow on the calling thread. The piece still becomes done, or Drain
        // would wait for it forever.
        piece.error = std::current_exception();
    }
    lock.lock();
    piece.state = Piece::State::done;
    changed_.notify_all();
}

void PieceQueue::Drain(std::unique_lock<std::mutex>& lock, std::size_t keep, const Ready& ready)
{
    for (;;) {
        while (!pieces_.empty() && pieces_.front()->state == Piece::State::done) {
            std::unique_ptr<Piece> piece = std::move(pieces_.front());
            pieces_.pop_front();
            if (piece->error) std::rethrow_exception(piece->error);
            // Workers can go on taking pieces while `ready` runs.
            lock.unlock();
            ready(std::move(piece));
            lock.lock();
        }
        if (pieces_.size() <= keep) return;
        // Rather than sleep, the caller deflates too. It waits only when the remaining pieces are
        // all taken, and each of those notifies when done.
        if (Piece* piece = Waiting())
            CompressOne(lock, *piece, deflater_);
        else
            changed_.wait(lock);
    }
}
