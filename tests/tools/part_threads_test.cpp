// The threads that make a band's parts beside the thread that asks.
#include "tools/run/ways/PartThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// However many helpers are asked for, of more or fewer threads than there are: the work is all
// done when Run returns (none of its runs still at it), and no more runs at once than asked.
TEST(PartThreads, RunsTheWorkOnAsManyAsAskedAndWaitsForEveryRun)
{
    PartThreads threads(4);
    ASSERT_EQ(threads.Count(), 4u);
    for (const unsigned helpers : {0u, 1u, 4u, 9u, 2u}) {
        constexpr int parts = 200;
        std::atomic<int> next = 0, done = 0, at_once = 0, most = 0;
        const std::function<void()> work = [&] {
            for (int part; (part = next++) < parts;) {
                const int now = ++at_once;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                --at_once;
                ++done;
            }
        };
        threads.Run(helpers, work);
        EXPECT_EQ(done, parts) << helpers << " helpers";
        EXPECT_LE(most, static_cast<int>(std::min(helpers, 4u)) + 1) << helpers << " helpers";
    }
}

// The memory that a thread's allocator keeps stays with the threads that work: a band that
// wants one helper always calls the same one.
TEST(PartThreads, FewHelpersAreAlwaysTheSameThreads)
{
    PartThreads threads(6);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> helpers;
    for (int band = 0; band < 30; ++band)
        threads.Run(1, [&] {
            if (std::this_thread::get_id() == caller) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // the helper's time to wake
                return;
            }
            const std::lock_guard lock(mutex);
            helpers.insert(std::this_thread::get_id());
        });
    EXPECT_LE(helpers.size(), 1u);
}

TEST(PartThreads, WithoutThreadsTheCallerDoesTheWork)
{
    PartThreads none(0);
    int runs = 0;
    none.Run(3, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

}  // namespace
