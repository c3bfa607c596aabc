// A value for every stored 24-bit colour, worked out when the colour is first met and kept;
// private to this room. The table takes 2^24 entries of address space, whose pages the system
// gives, zeroed, only as colours in them are met. Threads may share one: every thread that
// meets a colour works out the same value, and each entry is read and written whole.
#pragma once

#include "base/Errors.h"
#include "engine/pixels/Color32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>

// Entry 0 stands for "not known yet": no value worked out may be 0.
template <class Entry>
class ColourTable {
public:
    // Pixels are looked up a chunk at a time, and the colours not met yet worked out together.
    static constexpr std::size_t chunk = 1024;

    ColourTable() : entries_(static_cast<Entry*>(std::calloc(std::size_t{1} << 24, sizeof(Entry))))
    {
        if (!entries_) throw EOutOfMemory("Out of memory");
    }

    // Each pixel's entry into `found` (which may be `stored` where Entry is TColor32). Those not
    // known are worked out by `work(colours, count, entries)`, at most `chunk` at once.
    template <class Work>
    void Look(const TColor32* stored, std::size_t count, Entry* found, Work&& work)
    {
        std::array<TColor32, chunk> missing;
        std::array<std::size_t, chunk> where;
        std::array<Entry, chunk> worked;
        for (std::size_t done = 0; done < count; done += chunk) {
            const std::size_t end = done + std::min(chunk, count - done);
            std::size_t misses = 0;
            for (std::size_t i = done; i < end; ++i) {
                const TColor32 c = stored[i];
                const Entry known = std::atomic_ref<Entry>(entries_[c & 0xFFFFFFu]).load(std::memory_order_relaxed);
                if (known == 0) {
                    missing[misses] = c;
                    where[misses++] = i;
                }
                found[i] = known;
            }
            if (misses == 0) continue;
            work(missing.data(), misses, worked.data());
            for (std::size_t m = 0; m < misses; ++m) {
                std::atomic_ref<Entry>(entries_[missing[m] & 0xFFFFFFu]).store(worked[m], std::memory_order_relaxed);
                found[where[m]] = worked[m];
            }
        }
    }

private:
    struct Free {
        void operator()(Entry* p) const { std::free(p); }
    };
    std::unique_ptr<Entry[], Free> entries_;
};
