/*
 * Decodes a JPEG in strips on worker threads while the calling thread hands the bands on from top
 * to bottom. OrderedStripStarts turns a byte budget into strip edges, and DecodeStripsInOrder runs
 * the strips through a ring of slots, strip k using slot k modulo the number in flight. Workers
 * fill slots, the calling thread empties them, and one mutex and condition variable carry both
 * signals. The two entry points at the end differ in where a strip's stream comes from: an index
 * still being filled, or restart markers found beforehand.
 */
#include "jpeg/OrderedStrips.h"

#include "base/ScopeExit.h"
#include "base/Sizes.h"
#include "base/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>

namespace {

// Planning and decoding both take their strip count from here, so the byte budget is divided by
// the same number as there are slots. The result is at least 1, even for zero or negative
// arguments.
int InFlight(int threads, int most_in_flight)
{
    return std::clamp(threads, 1, std::max(most_in_flight, 1));
}

// A strip decoded whole, waiting for its turn.
struct Slot {
    std::vector<TColor32> rows;
    std::int32_t strip = -1;  // the strip it holds, once decoded; -1 while free
    std::string warning;
    std::exception_ptr failure;
    bool unreachable = false;  // its data could not be reached
};

}  // namespace

std::vector<std::int32_t> OrderedStripStarts(const CutLayout& layout, int threads, std::uint64_t in_flight_bytes,
                                             int most_in_flight)
{
    // The smallest number of MCU rows whose height is a multiple of band_rows. Were band_rows 64,
    // MCUs 16 high would give 64 / 16 = 4, and MCUs 24 high 64 / 8 = 8.
    const std::int32_t step = band_rows / std::gcd(band_rows, layout.mcu_height);  // MCU rows from band edge to edge
    const std::uint64_t row_bytes = std::uint64_t(layout.width) * sizeof(TColor32);
    // Pixel rows that one strip may hold. With 4 MiB, four strips in flight, a width of 4096 and
    // four-byte pixels this is 4194304 / (4 * 16384) = 64. The width must not be zero.
    const std::uint64_t rows = in_flight_bytes / (std::uint64_t(InFlight(threads, most_in_flight)) * row_bytes);
    const auto mcu_rows = static_cast<std::int32_t>(
        std::clamp<std::uint64_t>(rows / std::uint64_t(layout.mcu_height), 1, std::uint64_t(layout.mcu_rows)));
    // Rounded up to a whole step, and never under two steps, even where the budget allows less.
    const std::int32_t strip = std::max((mcu_rows + step - 1) / step * step, 2 * step);
    // Each strip ends at the first cut on a band's edge from its length on.
    std::vector<std::int32_t> cuts;
    for (const std::int32_t row : layout.cut_rows)
        if (row % step == 0) cuts.push_back(row);
    std::vector<std::int32_t> starts;
    // The search goes on from the current cut, so a strip is longer than planned where cuts are
    // sparse, and the last one may be shorter. With cuts at each fourth row, a strip of 8 and 20
    // MCU rows, the starts are 0, 8, 16 and the end 20.
    for (auto cut = cuts.begin(); cut != cuts.end() && *cut < layout.mcu_rows;
         cut = std::lower_bound(cut, cuts.end(), *cut + strip))
        starts.push_back(*cut);
    starts.push_back(layout.mcu_rows);
    return starts;
}

OrderedEnd DecodeStripsInOrder(std::span<const std::uint8_t> file, const CutLayout& layout,
                               const std::vector<std::int32_t>& starts, int threads, const MakeOrderedStrip& make_strip,
                               const std::function<void()>& abandon, const BandAt& band_at, const BandReady& band_ready,
                               int most_in_flight)
{
    const auto count = static_cast<std::int32_t>(starts.size() - 1);
    const int in_flight = InFlight(threads, most_in_flight);
    std::vector<Slot> slots(static_cast<std::size_t>(in_flight));
    std::mutex lock;
    std::condition_variable changed;
    std::int32_t consumed = 0;  // strips handed on
    std::atomic<bool> stop = false;
    std::atomic<std::int32_t> next_strip = 0;

    const auto decode_strips = [&]() noexcept {
        // The atomic increment gives each strip to one worker, in ascending order.
        for (std::int32_t k; (k = next_strip++) < count;) {
            Slot& slot = slots[static_cast<std::size_t>(k % in_flight)];
            {
                std::unique_lock guard(lock);
                // Strip k reuses the slot of strip k - in_flight, so it waits until that one is
                // handed on. With four slots, strip 5 needs slot 1 and waits for consumed to pass
                // 1.
                changed.wait(guard, [&] { return stop || consumed > k - in_flight; });
            }
            if (stop) return;
            slot.warning.clear();
            slot.failure = nullptr;
            slot.unreachable = false;
            try {
                const std::optional<StripStream> strip =
                    make_strip(starts[static_cast<std::size_t>(k)], starts[static_cast<std::size_t>(k) + 1]);
                slot.unreachable = !strip;
                if (strip) {
                    slot.rows.resize(sizes::pixels(strip->rows, layout.width));
                    slot.warning = DecodeStripInto(file, *strip, layout.width, layout.height, slot.rows.data());
                }
            } catch (...) {
                // The lambda is noexcept, so an exception must be kept here for the calling thread
                // to raise.
                slot.failure = std::current_exception();
            }
            {
                // Setting the strip number under the lock publishes the slot's other fields, which
                // were written without it.
                const std::lock_guard guard(lock);
                slot.strip = k;
            }
            // Workers and the calling thread wait on the same condition variable, so waking just
            // one could wake the wrong one.
            changed.notify_all();
        }
    };

    threads::Workers workers;
    // Runs on every way out, exceptions included, and before the workers are destroyed. Abandoning
    // comes first, since a worker may be blocked inside make_strip. The flag is set under the lock
    // so that no worker can miss it between its test and its sleep.
    const TScopeExit stop_workers([&] {
        abandon();
        {
            const std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        workers.Join();
    });
    OrderedEnd end;
    if (workers.Add(static_cast<std::size_t>(in_flight), decode_strips) == 0) {
        end.walk_stopped = true;  // no thread: one decoder makes every row
        return end;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        Slot& slot = slots[static_cast<std::size_t>(k % in_flight)];
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return slot.strip == k; });
        }
        if (slot.failure) std::rethrow_exception(slot.failure);
        if (slot.unreachable) {
            end.walk_stopped = true;
            return end;
        }
        if (end.warning.empty()) end.warning = slot.warning;
        const std::int32_t first_row = starts[static_cast<std::size_t>(k)] * layout.mcu_height;
        const std::int32_t end_row =
            std::min(starts[static_cast<std::size_t>(k) + 1] * layout.mcu_height, layout.height);
        for (std::int32_t first = first_row; first < end_row; first += band_rows) {
            const std::int32_t rows = std::min(band_rows, end_row - first);
            TColor32* room = band_at(first);
            std::memcpy(room, slot.rows.data() + sizes::pixels(first - first_row, layout.width),
                        sizes::pixels(rows, layout.width) * sizeof(TColor32));
            // Counted before the call, so a band that the receiver ends on is among the rows done.
            end.rows_done = first + rows;
            if (!band_ready(first, rows, room)) return end;
        }
        {
            const std::lock_guard guard(lock);
            slot.strip = -1;
            // Lets strip k + in_flight into this slot, so the rows must be copied out by now.
            ++consumed;
        }
        changed.notify_all();
    }
    return end;
}

OrderedEnd DecodeIndexedInOrder(McuRowIndex& index, int threads, const BandAt& band_at, const BandReady& band_ready,
                                std::uint64_t in_flight_bytes, int most_in_flight)
{
    const CutLayout& layout = index.Layout();
    const WalkAside walk(index);
    return DecodeStripsInOrder(
        {}, layout, OrderedStripStarts(layout, threads, in_flight_bytes, most_in_flight), threads,
        [&](std::int32_t first, std::int32_t end) -> std::optional<StripStream> {
            // One MCU row past the strip is needed as context below, except at the image's end: a
            // strip [8, 16) waits for 17 rows.
            if (!index.WaitFor(std::min(end + 1, layout.mcu_rows))) return std::nullopt;
            return index.MakeStrip(first, end);
        },
        [&] { index.Abandon(); }, band_at, band_ready, most_in_flight);
}

std::optional<OrderedEnd> DecodeAtMarkersInOrder(std::span<const std::uint8_t> file, std::int32_t width,
                                                 std::int32_t height, int threads, const BandAt& band_at,
                                                 const BandReady& band_ready, std::uint64_t in_flight_bytes)
{
    const std::optional<RestartLayout> layout = FindRestartLayout(file);
    if (!layout || layout->width != width || layout->height != height) return std::nullopt;
    const std::vector<std::int32_t> starts = OrderedStripStarts(*layout, threads, in_flight_bytes);
    if (starts.size() < 4) return std::nullopt;
    OrderedEnd end = DecodeStripsInOrder(
        file, *layout, starts, threads,
        [&](std::int32_t first, std::int32_t end_row) { return MakeStripStream(file, *layout, first, end_row); }, [] {},
        band_at, band_ready, ordered_most_in_flight);
    if (!end.warning.empty()) end.warning = WholeDecodeWarning(file, *layout);
    return end;
}
