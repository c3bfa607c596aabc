// A raw deflate stream inflated on several threads: the compressed bytes are cut in pieces, and
// helpers decode each piece from the first block start found in it (inflate_blocks), running
// ahead of the reader by a few pieces, with no wait between them. The reader takes the pieces
// in order: one is kept where the piece before ended just where it was decoded from, and is
// decoded again from there where not. Where that fails, and for the stream's end, Inflater
// goes on alone from the last sure block start, so that every stream reads, and fails, as
// Inflater's would. Internal to formats/.
#pragma once

#include "base/Threads.h"
#include "formats/Inflate.h"
#include "formats/InflateBlocks.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    int NextByte() { return alone_ ? alone_->NextByte() : -1; }
    // Once Ended(): the adler32 of every byte of the stream.
    std::uint32_t Adler() const { return adler_; }

private:
    struct PieceWork {
        std::vector<std::uint8_t> input;   // its bytes, and up to a piece's more after them
        std::optional<std::size_t> start;  // the bit of input it was decoded from, where it was
        bool done = false;                 // by its helper
        inflate_blocks::Piece piece;
        // Past the last marker, the bytes made are known already: narrowed where decoded, in
        // the room of their symbols.
        std::size_t tail_from = 0;
        std::uint32_t tail_adler = 1;
        std::span<const std::uint8_t> Tail() const;
    };
    void NextPiece();  // into ready_, or on alone from bit_
    bool Decode(PieceWork& work, std::size_t from_bit) const;
    void MakePieces();
    PieceWork& Decoded(std::size_t index);
    void Release();
    void GoOnAlone();
    void Helper() noexcept;

    Inflater::Pull pull_;
    std::size_t piece_bytes_;
    std::vector<std::uint8_t> data_;  // the stream's bytes pulled, from data_base_ on
    std::size_t data_base_ = 0;
    bool input_ended_ = false, data_handed_ = false;
    std::size_t bit_ = 0;                // in the stream: the next block's start
    std::size_t current_ = 0;            // the piece that holds bit_
    std::vector<std::uint8_t> history_;  // the last 32 KiB made
    std::vector<std::uint8_t> ready_;
    std::size_t given_ = 0;
    std::unique_ptr<Inflater> alone_;
    std::uint32_t adler_ = 1;  // of the bytes made

    // Piece i is pieces_[i % size]; made ahead up to their count past the one the reader is at.
    std::vector<PieceWork> pieces_;
    std::mutex mutex_;
    std::condition_variable piece_made_, piece_done_;  // the helpers wait on one, the reader on the other
    std::size_t made_ = 0, claimed_ = 0, released_ = 0;
    bool stop_ = false;
    threads::Workers helpers_;  // last: they end before what they use
};
