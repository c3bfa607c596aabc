// Bands made by helpers, several at once: each handed on in order with what its own rows made,
// whatever the helpers, or the system refusing every helper; rows held where they are used in
// place; a failure raised on the adding thread, and no band left waiting.
#include "tools/run/ways/MakeAhead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

constexpr std::int32_t width = 5;

// A start that throws for any work it is given, so a MakeAhead built with it never gets a helper.
// The return type is spelled out because the body has no return to deduce std::thread from.
const threads::AnyStart refusing = [](const std::function<void()>&) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category());
};

TColor32 PixelOf(std::int32_t row, std::int32_t x)
{
    // With five pixels a row the values run on without a repeat: row 2, x 3 gives 13. A band made
    // from the wrong row, or shifted by a pixel, therefore shows up as a wrong value.
    return static_cast<TColor32>(row * width + x);
}

}  // namespace

TEST(MakeAhead, HandsEachBandOnInOrderMadeFromItsOwnRows)
{
    struct Case {
        std::size_t helpers;
        bool refused, held;
    };
    // Fifty rows laid end to end, the picture that held bands point into. Declared outside the
    // loop, so it outlives the MakeAhead of each case.
    std::vector<TColor32> held_rows(static_cast<std::size_t>(width) * 50);
    for (std::int32_t i = 0; i < width * 50; ++i)
        held_rows[static_cast<std::size_t>(i)] = PixelOf(i / width, i % width);
    for (const Case c : {Case{1, false, false}, Case{3, false, true}, Case{3, true, false}, Case{2, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.helpers << " helpers, refused " << c.refused << ", held " << c.held);
        std::mutex lock;
        std::set<std::size_t> makers;
        const auto make = [&](std::size_t maker, MakeAhead::Band& band) {
            {
                // Several helpers may be in here at once and the set is shared, so it needs the
                // lock. The band is worked on outside the lock, which lets the bands be made side
                // by side.
                const std::lock_guard guard(lock);
                makers.insert(maker);
            }
            for (std::int32_t i = 0; i < band.rows * width; ++i) {
                // A held band already has its pixels in the caller's rows, so only an unheld one
                // fills its own source. Source() gives whichever of the two applies.
                if (!band.held)
                    band.source[static_cast<std::size_t>(i)] = PixelOf(band.first_row + i / width, i % width);
                // Mask and picture get different sums of the same pixel, 14 and 8 for pixel 7, so
                // buffers swapped or taken from another band are noticed.
                band.mask[static_cast<std::size_t>(i)] = band.Source()[i] * 2;
                band.picture[static_cast<std::size_t>(i)] = band.Source()[i] + 1;
            }
        };
        std::int32_t next_row = 0;
        const auto ready = [&](MakeAhead::Band& band) {
            // The handing on has to follow row order even when a later band is finished first.
            // next_row has no lock, so this relies on calls of ready not overlapping.
            EXPECT_EQ(band.first_row, next_row);
            for (std::int32_t i = 0; i < band.rows * width; ++i) {
                const TColor32 pixel = PixelOf(band.first_row + i / width, i % width);
                EXPECT_EQ(band.Source()[i], pixel);
                EXPECT_EQ(band.mask[static_cast<std::size_t>(i)], pixel * 2);
                EXPECT_EQ(band.picture[static_cast<std::size_t>(i)], pixel + 1);
            }
            next_row += band.rows;
        };
        // Built after the lock, the set and next_row that the two callbacks refer to, so it is
        // destroyed before them.
        MakeAhead ahead(width, c.helpers, make, ready, 0,
                        c.refused ? refusing : threads::AnyStart(threads::StartThread{}));
        // Fifty rows in threes make 17 bands, the last one starting at row 48 with only two rows,
        // which covers a short final band.
        for (std::int32_t first = 0; first < 50; first += 3) {
            const std::int32_t rows = std::min(3, 50 - first);
            if (c.held)
                ahead.AddHeld(first, rows, held_rows.data() + first * width);
            else
                ahead.Add(first, rows);
        }
        // Bands may still be in the making after the last Add; next_row and makers are final only
        // once Finish returns.
        ahead.Finish();
        EXPECT_EQ(next_row, 50);
        EXPECT_EQ(makers.count(0), c.refused ? 1u : 0u) << "the caller makes bands only where no helper started";
    }
}

TEST(MakeAhead, AFailureIsRaisedOnTheAddingThread)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "helped");
        int handed_on = 0;
        MakeAhead ahead(
            width, 2,
            [](std::size_t, MakeAhead::Band& band) {
                // Row 6 is the third band, so the bands at rows 0 and 3 are the only ones that may
                // be handed on.
                if (band.first_row == 6) throw std::runtime_error("making failed");
            },
            [&](MakeAhead::Band&) { ++handed_on; }, 0, refused ? refusing : threads::AnyStart(threads::StartThread{}));
        // The failure may come out of a later Add or only out of Finish, depending on how far the
        // helpers are, so both stand inside the expectation.
        EXPECT_THROW(
            {
                for (std::int32_t first = 0; first < 60; first += 3) ahead.Add(first, 3);
                ahead.Finish();
            },
            std::runtime_error);
        // Only bands above the one that failed, and without helpers all of them.
        if (refused)
            EXPECT_EQ(handed_on, 2);
        else
            EXPECT_LE(handed_on, 2);
    }
}
