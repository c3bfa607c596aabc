// The threads that make a band's parts beside the thread that asks.
#include "tools/run/ways/PartThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

TEST(PartThreads, WithoutThreadsTheCallerDoesTheWork)
{
    PartThreads none(0);
    int runs = 0;
    none.Run(3, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

}  // namespace
