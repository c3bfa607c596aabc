#include "formats/InflateParallel.h"

#include "formats/Adler32.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

constexpr std::size_t most_made = 1 << 18;  // symbols a piece makes at most, past a block
constexpr std::size_t history_bytes = inflate_blocks::window_bytes;

}  // namespace

ParallelInflater::ParallelInflater(Inflater::Pull pull, unsigned threads, std::size_t piece_bytes)
    : pull_(std::move(pull)), threads_(std::max(threads, 1u)), piece_bytes_(piece_bytes), margin_(piece_bytes)
{
    if (threads_ > 1) helpers_.Add(threads_ - 1, [this] { Helper(); });
}

ParallelInflater::~ParallelInflater()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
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
        DecodeWindow();
    }
    return given;
}

void ParallelInflater::DecodeWindow()
{
    const std::size_t pieces = helpers_.Running() + 1;
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(bit_ / 8));
    bit_ %= 8;
    while (data_.size() < pieces * piece_bytes_ + margin_ && !input_ended_) {
        const std::span<const std::uint8_t> more = pull_();
        input_ended_ = more.empty();
        data_.insert(data_.end(), more.begin(), more.end());
    }
    if (helpers_.Running() == 0 || data_.size() < 2 * piece_bytes_ + margin_) return GoOnAlone();
    const std::size_t end_bit = (data_.size() - margin_) * 8,
                      count = std::min(pieces, (data_.size() - margin_) / piece_bytes_);
    pieces_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        pieces_[i].from_bit = bit_ + (end_bit - bit_) * i / count;
        pieces_[i].to_bit = bit_ + (end_bit - bit_) * (i + 1) / count;
    }
    RunRound(count, [this](std::size_t i) { DecodePiece(i); });
    // Kept in order, each where the one before ends at its start. The window of each is the
    // last 32 KiB before it, known from the ends of the pieces before; then the pieces' markers
    // are replaced at once. A marker past the bytes made is the stream's fault.
    std::size_t kept = 0, total = 0;
    std::vector<std::uint8_t> tail;
    for (; kept < count; ++kept) {
        PieceWork& work = pieces_[kept];
        if (!work.decoded || *work.start != bit_) break;
        work.window = history_;
        work.offset = total;
        const std::span<const std::uint16_t> made(work.piece.made);
        tail.resize(std::min(made.size(), history_bytes));
        if (!inflate_blocks::Resolve(made.last(tail.size()), history_, tail.data()))
            throw EInflate("invalid distance too far back");
        history_.insert(history_.end(), tail.begin(), tail.end());
        if (history_.size() > history_bytes)
            history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(history_bytes));
        total += made.size();
        bit_ = work.piece.end_bit;
    }
    if (kept == 0) return GoOnAlone();
    ready_.resize(total);
    std::atomic<bool> sound = true;
    RunRound(kept, [this, &sound](std::size_t i) {
        PieceWork& work = pieces_[i];
        std::uint8_t* const out = ready_.data() + work.offset;
        if (!inflate_blocks::Resolve(work.piece.made, work.window, out)) sound = false;
        work.adler = static_cast<std::uint32_t>(adler32_z(1, out, work.piece.made.size()));
    });
    if (!sound) throw EInflate("invalid distance too far back");
    for (std::size_t i = 0; i < kept; ++i)
        adler_ = CombinedAdler32(adler_, pieces_[i].adler, pieces_[i].piece.made.size());
}

void ParallelInflater::DecodePiece(std::size_t index)
{
    PieceWork& work = pieces_[index];
    work.decoded = false;
    try {
        work.start = index == 0 ? std::optional(work.from_bit)
                                : inflate_blocks::FindBlockStart(data_, work.from_bit, work.to_bit);
        work.decoded =
            work.start && inflate_blocks::DecodeBlocks(data_, *work.start, work.to_bit, most_made, work.piece);
    } catch (const std::bad_alloc&) {
        work.decoded = false;  // Inflater alone then
    }
}

// From the last sure block start: the bytes held, then the rest of the input.
void ParallelInflater::GoOnAlone()
{
    const unsigned skip = static_cast<unsigned>(bit_ % 8);
    alone_ = std::make_unique<Inflater>(
        [this]() -> std::span<const std::uint8_t> {
            if (!std::exchange(data_handed_, true)) return std::span(data_).subspan(bit_ / 8);
            return input_ended_ ? std::span<const std::uint8_t>() : pull_();
        },
        history_, skip);
}

// A round starts only once every task of the one before is done, so that a helper never
// takes a task of another round than the one it counts for.
void ParallelInflater::RunRound(std::size_t count, const std::function<void(std::size_t)>& task)
{
    std::unique_lock lock(mutex_);
    task_ = &task;
    round_tasks_ = count;
    next_task_ = tasks_done_ = 0;
    changed_.notify_all();
    while (next_task_ < round_tasks_) {
        const std::size_t index = next_task_++;
        lock.unlock();
        task(index);
        lock.lock();
        ++tasks_done_;
    }
    changed_.wait(lock, [&] { return tasks_done_ == round_tasks_; });
}

void ParallelInflater::Helper() noexcept
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || next_task_ < round_tasks_; });
        if (stop_) return;
        const std::size_t index = next_task_++;
        const auto* task = task_;
        lock.unlock();
        (*task)(index);
        lock.lock();
        ++tasks_done_;
        changed_.notify_all();
    }
}
