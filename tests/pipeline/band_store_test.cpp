// Band buffers handed to another thread and given back.
#include "pipeline/BandStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Buffers given back are taken again before a new one is made; with every buffer kept by the
// taker none can come back, and with one handed over the taker waits for it.
TEST(BandStore, GivesBackWhatWasGivenAndWaitsOnlyForWhatCanCome)
{
    BandStore store(2, 8);
    TColor32* first = store.Take(0);
    TColor32* second = store.Take(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(store.Take(2), nullptr);

    store.Give(second);
    EXPECT_EQ(store.Take(1), second);

    std::thread consumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        store.Give(first);
    });
    EXPECT_EQ(store.Take(1), first);  // one kept, one handed over: waits for it
    consumer.join();
}
