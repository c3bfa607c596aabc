#include "tools/run/ways/PartThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
