#include "tools/run/ways/PartThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Run after run on the same threads, every part is taken once, and a part that raises is
// raised to the caller once the others are done; the threads go on to the next run.
TEST(PartThreads, EachRunTakesEveryPartOnceAndRaisesWhatAPartRaised)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        PartThreads pool(threads);
        for (const std::int32_t parts : {0, 1, 3, 50}) {
            std::vector<std::atomic<int>> taken(static_cast<std::size_t>(parts));
            pool.Run(parts, [&](std::int32_t part) { ++taken[static_cast<std::size_t>(part)]; });
            for (const auto& count : taken) EXPECT_EQ(count, 1) << parts;
        }
        std::atomic<int> done = 0;
        EXPECT_THROW(pool.Run(20,
                              [&](std::int32_t part) {
                                  if (part == 7) throw std::runtime_error("part 7");
                                  ++done;
                              }),
                     std::runtime_error);
        EXPECT_EQ(done, 19);
        pool.Run(2, [&](std::int32_t) { ++done; });
        EXPECT_EQ(done, 21);
    }
    std::atomic<int> alone = 0;
    RunInParts(5, 3, [&](std::int32_t) { ++alone; });
    EXPECT_EQ(alone, 5);
}

// However many helpers a run asks for, of more or fewer threads than there are: no more take
// its parts at once than asked, the caller among them.
TEST(PartThreads, NoMoreThreadsTakeARunsPartsThanItAsks)
{
    PartThreads pool(5);
    for (const unsigned helpers : {0u, 1u, 4u, 9u, 2u}) {
        std::atomic<int> at_once = 0, most = 0;
        pool.Run(
            100,
            [&](std::int32_t) {
                const int now = ++at_once;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                --at_once;
            },
            helpers);
        EXPECT_LE(most, static_cast<int>(std::min(helpers, 4u)) + 1) << helpers << " helpers";
    }
}

// What a thread's allocator keeps stays with the threads that work: runs that want one helper
// always call the same one.
TEST(PartThreads, FewHelpersAreAlwaysTheSameThreads)
{
    PartThreads pool(7);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> helpers;
    for (int run = 0; run < 30; ++run)
        pool.Run(
            2,
            [&](std::int32_t) {
                if (std::this_thread::get_id() == caller) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the helper's time to wake
                    return;
                }
                const std::lock_guard lock(mutex);
                helpers.insert(std::this_thread::get_id());
            },
            1);
    EXPECT_LE(helpers.size(), 1u);
}
