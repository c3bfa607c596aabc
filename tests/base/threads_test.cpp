#include "base/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <type_traits>

namespace {

// Starts threads until the one numbered `refused`, which the system refuses with `Refusal`.
template <class Refusal>
struct RefusingStart {
    std::size_t refused;
    std::size_t* calls;

    template <class Work>
    std::thread operator()(const Work& work) const
    {
        if ((*calls)++ == refused) {
            if constexpr (std::is_same_v<Refusal, std::system_error>)
                throw std::system_error(EAGAIN, std::generic_category());
            else
                throw Refusal();
        }
        return std::thread(work);
    }
};

template <class Refusal>
void CheckRefusalAtEachWorker(const std::string& reason)
{
    constexpr std::size_t count = 4;
    for (std::size_t refused = 0; refused < count; ++refused) {
        SCOPED_TRACE("refused at worker " + std::to_string(refused));
        std::atomic<std::size_t> ran = 0;
        std::size_t calls = 0;
        {
            threads::Workers workers(
                count, [&ran] { ++ran; }, RefusingStart<Refusal>{refused, &calls});
            EXPECT_EQ(workers.Running(), refused);
            EXPECT_EQ(workers.Refusal(), reason);
            // Starting stops at the first refusal.
            EXPECT_EQ(calls, refused + 1);
        }
        // Leaving the scope joined every thread that started: each has run.
        EXPECT_EQ(ran, refused);
    }
}

TEST(Workers, StopsAtTheFirstRefusalAndKeepsItsReason)
{
    CheckRefusalAtEachWorker<std::system_error>(std::system_error(EAGAIN, std::generic_category()).code().message());
    CheckRefusalAtEachWorker<std::bad_alloc>("Out of memory");
}

TEST(Workers, StartsEveryOneThatIsNotRefused)
{
    std::atomic<int> ran = 0;
    threads::Workers workers(3, [&ran] { ++ran; });
    EXPECT_EQ(workers.Running(), 3u);
    EXPECT_TRUE(workers.Refusal().empty());
    EXPECT_EQ(workers.Add(2, [&ran] { ran += 10; }), 2u);
    workers.Join();
    EXPECT_EQ(ran, 23);
    EXPECT_EQ(workers.Running(), 0u);
}

TEST(Workers, JoinsWhenTheScopeIsLeftByAnException)
{
    std::atomic<int> ran = 0;
    std::size_t calls = 0;
    const auto start_and_fail = [&] {
        threads::Workers workers(
            3, [&ran] { ++ran; }, RefusingStart<std::bad_alloc>{2, &calls});
        throw std::runtime_error("after the start");
    };
    EXPECT_THROW(start_and_fail(), std::runtime_error);
    EXPECT_EQ(ran, 2);
}

}  // namespace
