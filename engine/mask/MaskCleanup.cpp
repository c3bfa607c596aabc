#include "engine/mask/MaskCleanup.h"

#include "base/Threads.h"
#include "engine/mask/MaskPeeler.h"
#include "engine/mask/MaskRowKernels.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace {

using mask_peeling::Filling;
using mask_peeling::Peeler;
using mask_peeling::Removal;
using mask_peeling::WordFlags;

template <class Rule, class OnFlip>
void Peel(MaskBits& mask, OnFlip on_flip)
{
    if (mask.Height() >= 3) Peeler<Rule, OnFlip>(mask, on_flip, 1, mask.Height() - 1).Run();
}

constexpr auto unreported = [](std::int32_t, std::size_t, std::uint64_t) {};
using Unreported = decltype(unreported);

// The interior in runs of rows with one row between each two: each run is peeled on a thread of
// its own, reading the rows between as they are and writing only its own, so that every flip
// is one that the rule allows. The rows between are then settled with whatever their flips
// reach, which leaves the one result that any order of flips reaches.
template <class Rule>
void PeelInParts(MaskBits& mask, const CleanupParts& parts)
{
    const std::int32_t interior = mask.Height() - 2;
    if (interior < 1 || parts.threads <= 1) return Peel<Rule>(mask, unreported);
    // Each run of rows with the row after it.
    const std::int32_t count = std::max((interior + 1) / (std::max(parts.rows, 1) + 1), 1);
    if (count == 1) return Peel<Rule>(mask, unreported);
    const auto start = [&](std::int32_t part) {
        return 1 + static_cast<std::int32_t>(std::int64_t{interior + 1} * part / count);
    };
    std::vector<std::int32_t> between;
    for (std::int32_t part = 1; part < count; ++part) between.push_back(start(part) - 1);
    std::atomic<std::int32_t> next = 0;
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto take_parts = [&] {
        for (std::int32_t part = next++; part < count; part = next++) {
            try {
                Peeler<Rule, Unreported>(mask, unreported, start(part), start(part + 1) - 1).Run();
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    {
        threads::Workers helpers(std::min<std::size_t>(parts.threads, static_cast<std::size_t>(count)) - 1, take_parts);
        take_parts();
    }
    if (failure) std::rethrow_exception(failure);
    Peeler<Rule, Unreported>(mask, unreported, 1, mask.Height() - 1).Reach(between);
}

}  // namespace

void RemoveSpecks(MaskBits& mask, const CleanupParts& parts)
{
    PeelInParts<Removal>(mask, parts);
}

void FillHoles(MaskBits& mask, const CleanupParts& parts)
{
    PeelInParts<Filling>(mask, parts);
}

void CleanMask(MaskBits& mask, const CleanupParts& parts)
{
    RemoveSpecks(mask, parts);
    FillHoles(mask, parts);
}

// The words that changed are written back into the 32-bit mask once both passes are done.
void CleanMask(TBitmap32& mask)
{
    if (mask.Width() < 3 || mask.Height() < 3) return;
    MaskBits bits = PackMask(mask);
    const std::size_t words = bits.WordsPerRow();
    WordFlags changed(words * static_cast<std::size_t>(mask.Height()));
    const auto note = [&](std::int32_t y, std::size_t w, std::uint64_t) {
        changed.Set(static_cast<std::size_t>(y) * words + w);
    };
    Peel<Removal>(bits, note);
    Peel<Filling>(bits, note);
    const auto update = mask_rows::fastest().update;
    const std::size_t width = static_cast<std::size_t>(mask.Width());
    changed.ForEach([&](std::size_t i) {
        const std::int32_t y = static_cast<std::int32_t>(i / words);
        const std::size_t first = i % words * 64;
        update(mask.ScanLine(y) + first, std::min<std::size_t>(64, width - first), bits.Row(y)[i % words]);
    });
}

void ApplyMask(const TBitmap32& source, const TBitmap32& mask, TBitmap32& picture)
{
    const std::int32_t width = std::min({source.Width(), mask.Width(), picture.Width()});
    const std::int32_t height = std::min({source.Height(), mask.Height(), picture.Height()});
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint64_t> bits((static_cast<std::size_t>(width) + 63) / 64);
    for (std::int32_t y = 0; y < height; ++y) {
        PackMaskRow(mask.ScanLine(y), width, bits.data());
        ApplyMaskRow(source.ScanLine(y), bits.data(), width, picture.ScanLine(y));
    }
}
