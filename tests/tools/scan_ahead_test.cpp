// Bands weighed by helpers where they were decoded: each taken in order with its own weights,
// whatever the helpers and slots, or the system refusing every helper; a failure raised from the
// band it happened on, and no band left waiting.
#include "tools/run/ways/ScanAhead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

constexpr TColor32 poison = 0xDEAD;

// Weighs each pixel by what it was made from; fails on a band starting with `poison`.
class MarkingScanner final : public RowScanner {
public:
    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) override
    {
        if (source[0] == poison) throw std::runtime_error("weighing failed");
        for (std::size_t i = 0; i < count; ++i) weights[i] = WeightOf(source[i]);
    }
    void Scan(const TColor32*, std::size_t, TColor32*, TColor32*) override {}
    static std::uint8_t WeightOf(TColor32 c) { return static_cast<std::uint8_t>(c % 251); }
};

ScanAhead::NewScanner Marking()
{
    return [] { return std::unique_ptr<RowScanner>(std::make_unique<MarkingScanner>()); };
}

const threads::AnyStart refusing = [](const std::function<void()>&) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category());
};

// Band b holds `pixels` values from 100 b, one band shorter.
std::vector<std::vector<TColor32>> Bands(std::size_t count, std::size_t pixels)
{
    std::vector<std::vector<TColor32>> bands(count);
    for (std::size_t b = 0; b < count; ++b)
        for (std::size_t i = 0; i < (b + 1 == count ? pixels / 2 : pixels); ++i)
            bands[b].push_back(static_cast<TColor32>(100 * b + i));
    return bands;
}

TEST(ScanAhead, HandsEachBandOnInOrderWithItsOwnWeights)
{
    struct Case {
        std::size_t helpers, slots;
        bool refused;
    };
    for (const Case c : {Case{0, 1, true}, Case{3, 2, true}, Case{1, 1, false}, Case{3, 2, false}}) {
        SCOPED_TRACE(::testing::Message() << c.helpers << " helpers, " << c.slots << " slots, refused " << c.refused);
        const auto bands = Bands(7, 40);
        ScanAhead ahead(Marking(), c.helpers, c.slots,
                        c.refused ? refusing : threads::AnyStart(threads::StartThread{}));
        // Every band is added before any is taken, as when the encoding thread falls behind.
        for (const auto& band : bands) ahead.Add(band.data(), band.size());
        for (const auto& band : bands) {
            const std::uint8_t* weights = ahead.Take();
            for (std::size_t i = 0; i < band.size(); ++i) ASSERT_EQ(weights[i], MarkingScanner::WeightOf(band[i]));
            ahead.Done();
        }
    }
}

// Adds the bands until adding raises what a helper raised; returns how many it added.
std::size_t AddUntilRaised(ScanAhead& ahead, const std::vector<std::vector<TColor32>>& bands)
{
    std::size_t added = 0;
    try {
        for (const auto& band : bands) {
            ahead.Add(band.data(), band.size());
            ++added;
        }
    } catch (const std::exception&) {
    }
    return added;
}

TEST(ScanAhead, RaisesAFailureFromTheBandThatFailedOnAndLeavesNoBandWaiting)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "no helper" : "helpers");
        auto bands = Bands(5, 16);
        bands[2][0] = poison;
        ScanAhead ahead(Marking(), 2, 2, refused ? refusing : threads::AnyStart(threads::StartThread{}));
        const std::size_t added = AddUntilRaised(ahead, bands);
        ASSERT_GE(added, 3u);
        for (std::size_t b = 0; b < 2; ++b) {
            EXPECT_EQ(ahead.Take()[0], MarkingScanner::WeightOf(bands[b][0]));
            ahead.Done();
        }
        EXPECT_THROW(ahead.Take(), std::runtime_error);
        // The encoding thread gives up every band that is left, taken or not.
        for (std::size_t b = 2; b < added; ++b) ahead.Done();
        if (!refused) {
            EXPECT_THROW(ahead.Add(bands[0].data(), bands[0].size()), std::runtime_error);
        }
    }
}

TEST(ScanAhead, RaisesWhatMakingAHelpersScannerRaised)
{
    const auto bands = Bands(3, 8);
    ScanAhead ahead([]() -> std::unique_ptr<RowScanner> { throw std::bad_alloc(); }, 2, 2);
    const std::size_t added = AddUntilRaised(ahead, bands);
    if (added > 0) {
        EXPECT_THROW(ahead.Take(), std::bad_alloc);
    }
    for (std::size_t b = 0; b < added; ++b) ahead.Done();
}

}  // namespace
