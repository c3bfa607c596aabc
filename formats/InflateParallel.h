// A raw deflate stream inflated on several threads: the compressed bytes are taken a window at
// a time, cut in pieces, and each piece decoded from the first block start found in it
// (inflate_blocks), all at once; a piece is kept only where the piece before ended just where
// it starts. Where none is kept, and for the stream's end, Inflater goes on alone from the last
// sure block start, so that every stream reads, and fails, as Inflater's would. Internal to
// formats/.
#pragma once

#include "base/Threads.h"
#include "formats/Inflate.h"
#include "formats/InflateBlocks.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class ParallelInflater {
public:
    // `threads`: those the pieces may take, the calling one included; 1 inflates as Inflater.
    // A piece is about `piece_bytes` of the compressed stream.
    ParallelInflater(Inflater::Pull pull, unsigned threads, std::size_t piece_bytes = std::size_t{1} << 16);
    ~ParallelInflater();
    ParallelInflater(const ParallelInflater&) = delete;
    ParallelInflater& operator=(const ParallelInflater&) = delete;

    // As Inflater's.
    std::size_t Read(std::span<std::uint8_t> out);
    bool Ended() const { return alone_ && alone_->Ended(); }
    // Once Ended(): the adler32 of every byte of the stream.
    std::uint32_t Adler() const { return adler_; }
    int NextByte() { return alone_ ? alone_->NextByte() : -1; }

private:
    void DecodeWindow();  // into ready_, or on alone from bit_
    void DecodePiece(std::size_t index);
    void GoOnAlone();
    // Runs task(0) to task(count - 1) on the helpers and the calling thread; tasks do not throw.
    void RunRound(std::size_t count, const std::function<void(std::size_t)>& task);
    void Helper() noexcept;

    Inflater::Pull pull_;
    unsigned threads_;
    std::size_t piece_bytes_, margin_;  // past the window, for its last piece's last block
    std::vector<std::uint8_t> data_;    // compressed, bit_ being the next block's start
    std::size_t bit_ = 0;
    bool input_ended_ = false, data_handed_ = false;
    std::vector<std::uint8_t> history_;  // the last 32 KiB made
    std::vector<std::uint8_t> ready_;
    std::size_t given_ = 0;
    std::unique_ptr<Inflater> alone_;
    std::uint32_t adler_ = 1;  // of the bytes made

    struct PieceWork {
        std::size_t from_bit = 0, to_bit = 0;
        std::optional<std::size_t> start;
        bool decoded = false;
        inflate_blocks::Piece piece;
        std::vector<std::uint8_t> window;  // the 32 KiB before it, once kept
        std::size_t offset = 0;            // of its bytes in ready_
        std::uint32_t adler = 1;           // of its bytes
    };
    std::vector<PieceWork> pieces_;

    // The helpers: each round of pieces is shared between them and the calling thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t round_tasks_ = 0, next_task_ = 0, tasks_done_ = 0;
    bool stop_ = false;
    threads::Workers helpers_;  // last: they end before what they use
};
