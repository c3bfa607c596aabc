#include "formats/InflateParallel.h"

#include "formats/Adler32.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t most_made = 1 << 18;  // symbols a piece makes at most, past a block
constexpr std::size_t history_bytes = inflate_blocks::window_bytes;
// Pieces decoded ahead of the reader: three for two helpers kept them as busy as two each did,
// with less memory held.
std::size_t PiecesAhead(unsigned helpers)
{
    return std::max<std::size_t>(2, std::size_t{helpers} * 3 / 2);
}

}  // namespace

ParallelInflater::ParallelInflater(Inflater::Pull pull, unsigned threads, std::size_t piece_bytes)
    : pull_(std::move(pull)), piece_bytes_(piece_bytes)
{
    if (threads > 1) {
        pieces_.resize(PiecesAhead(threads - 1));
        helpers_.Add(threads - 1, [this] { Helper(); });
    }
}

ParallelInflater::~ParallelInflater()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    piece_made_.notify_all();
    helpers_.Join();
}

std::size_t ParallelInflater::Read(std::span<std::uint8_t> out)
{
    std::size_t given = 0;
    while (given < out.size()) {
        if (given_ < ready_.size()) {
            const std::size_t n = std::min(ready_.size() - given_, out.size() - given);
            std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(given_), n,
                        out.begin() + static_cast<std::ptrdiff_t>(given));
            given_ += n;
            given += n;
            continue;
        }
        if (alone_) {
            const std::size_t made = alone_->Read(out.subspan(given));
            adler_ = static_cast<std::uint32_t>(adler32_z(adler_, out.data() + given, made));
            return given + made;
        }
        ready_.clear();
        given_ = 0;
        NextPiece();
    }
    return given;
}

// The piece that holds bit_, decoded from there (again, where its helper found another start
// or failed), its markers replaced from the bytes made before.
void ParallelInflater::NextPiece()
{
    if (helpers_.Running() == 0) return GoOnAlone();
    const std::size_t piece_bits = piece_bytes_ * 8;
    for (;;) {
        MakePieces();
        if (current_ == made_) return GoOnAlone();
        PieceWork& work = Decoded(current_);
        const std::size_t from = current_ * piece_bits;
        if (bit_ >= from + piece_bits) {  // the piece before ran past it
            Release();
            continue;
        }
        if (work.start != bit_ - from) {
            work.start = bit_ - from;
            if (!Decode(work, *work.start)) return GoOnAlone();
        }
        const std::span<const std::uint16_t> head = std::span(work.piece.made).first(work.tail_from);
        const std::span<const std::uint8_t> tail = work.Tail();
        ready_.resize(head.size() + tail.size());
        if (!inflate_blocks::Resolve(head, history_, ready_.data())) throw EInflate("invalid distance too far back");
        std::copy(tail.begin(), tail.end(), ready_.begin() + static_cast<std::ptrdiff_t>(head.size()));
        adler_ = static_cast<std::uint32_t>(adler32_z(adler_, ready_.data(), head.size()));
        adler_ = CombinedAdler32(adler_, work.tail_adler, tail.size());
        const std::size_t kept = std::min(ready_.size(), history_bytes);
        history_.insert(history_.end(), ready_.end() - static_cast<std::ptrdiff_t>(kept), ready_.end());
        if (history_.size() > history_bytes)
            history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(history_bytes));
        bit_ = from + work.piece.end_bit;
        work.start.reset();  // where bit_ stays in it, it is decoded again from there
        return;
    }
}

// Decodes `work` from its bit `from_bit` on, its tail narrowed; false where the reader's own
// inflater must go on.
bool ParallelInflater::Decode(PieceWork& work, std::size_t from_bit) const
{
    try {
        if (!inflate_blocks::DecodeBlocks(work.input, from_bit, piece_bytes_ * 8, most_made, work.piece)) return false;
        const std::span<const std::uint16_t> made(work.piece.made);
        work.tail_from = made.size();
        while (work.tail_from > 0 && made[work.tail_from - 1] < inflate_blocks::window_marker) --work.tail_from;
        // Byte i goes where symbol i / 2 was, read already; a run of symbols is read before its
        // bytes are written, so that the narrowing is done many at once.
        auto* const tail = reinterpret_cast<std::uint8_t*>(work.piece.made.data() + work.tail_from);
        const std::uint16_t* const symbols = made.data() + work.tail_from;
        const std::size_t count = made.size() - work.tail_from;
        constexpr std::size_t run = 32;
        std::size_t i = 0;
        for (std::uint16_t held[run]; i + run <= count; i += run) {
            std::memcpy(held, symbols + i, sizeof held);
            for (std::size_t j = 0; j < run; ++j) tail[i + j] = static_cast<std::uint8_t>(held[j]);
        }
        for (; i < count; ++i) tail[i] = static_cast<std::uint8_t>(symbols[i]);
        work.tail_adler = static_cast<std::uint32_t>(adler32_z(1, tail, count));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::span<const std::uint8_t> ParallelInflater::PieceWork::Tail() const
{
    return {reinterpret_cast<const std::uint8_t*>(piece.made.data() + tail_from), piece.made.size() - tail_from};
}

// Piece i holds the stream's bytes from i pieces on, and a piece more where the input has it,
// for its last block.
void ParallelInflater::MakePieces()
{
    while (made_ - released_ < pieces_.size()) {
        const std::size_t from = made_ * piece_bytes_, to = from + 2 * piece_bytes_;
        while (data_base_ + data_.size() < to && !input_ended_) {
            const std::span<const std::uint8_t> more = pull_();
            input_ended_ = more.empty();
            data_.insert(data_.end(), more.begin(), more.end());
        }
        const std::size_t end = std::min(to, data_base_ + data_.size());
        if (end <= from) return;
        PieceWork& work = pieces_[made_ % pieces_.size()];
        work.input.assign(data_.begin() + static_cast<std::ptrdiff_t>(from - data_base_),
                          data_.begin() + static_cast<std::ptrdiff_t>(end - data_base_));
        work.start = made_ == 0 ? std::optional<std::size_t>(0) : std::nullopt;
        const std::lock_guard lock(mutex_);
        work.done = false;
        ++made_;
        piece_made_.notify_one();
    }
}

ParallelInflater::PieceWork& ParallelInflater::Decoded(std::size_t index)
{
    PieceWork& work = pieces_[index % pieces_.size()];
    std::unique_lock lock(mutex_);
    piece_done_.wait(lock, [&] { return work.done; });
    return work;
}

// The bytes pulled are let go of in large steps, so that few are moved.
void ParallelInflater::Release()
{
    {
        const std::lock_guard lock(mutex_);
        released_ = ++current_;
    }
    const std::size_t unused = std::min(current_ * piece_bytes_ - data_base_, data_.size());
    if (unused >= pieces_.size() * piece_bytes_) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(unused));
        data_base_ += unused;
    }
}

// From the last sure block start: the bytes held, then the rest of the input.
void ParallelInflater::GoOnAlone()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const unsigned skip = static_cast<unsigned>(bit_ % 8);
    alone_ = std::make_unique<Inflater>(
        [this]() -> std::span<const std::uint8_t> {
            if (!std::exchange(data_handed_, true)) {
                const std::size_t at = std::min(bit_ / 8 - data_base_, data_.size());
                if (at < data_.size()) return std::span(data_).subspan(at);
            }
            return input_ended_ ? std::span<const std::uint8_t>() : pull_();
        },
        history_, skip);
}

// Decodes the pieces in turn as they are made: each from the first block start found in it,
// the first from its first bit.
void ParallelInflater::Helper() noexcept
{
    std::unique_lock lock(mutex_);
    for (;;) {
        piece_made_.wait(lock, [&] { return stop_ || claimed_ < made_; });
        if (stop_) return;
        PieceWork& work = pieces_[claimed_++ % pieces_.size()];
        lock.unlock();
        try {
            if (!work.start) work.start = inflate_blocks::FindBlockStart(work.input, 0, piece_bytes_ * 8);
        } catch (const std::bad_alloc&) {
            work.start.reset();
        }
        if (work.start && !Decode(work, *work.start)) work.start.reset();  // decoded again by the reader
        lock.lock();
        work.done = true;
        piece_done_.notify_one();
    }
}
