#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/RowParts.h"
#include "tests/common/JpegFixtures.h"
#include "tests/jpeg/WholeDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::unique_ptr<JpegDecoder> Started(const std::vector<std::uint8_t>& file)
{
    auto decoder = std::make_unique<JpegDecoder>(file);
    decoder->Start(false);
    return decoder;
}

// The time that each part of `starts` takes, a decoded row counting 1.
std::vector<double> PartTimes(const std::vector<std::int32_t>& starts)
{
    std::vector<double> times;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        times.push_back(starts[i] * pass_over_percent / 100.0 + (starts[i + 1] - starts[i]));
    return times;
}

}  // namespace

// Parts start on band edges, ascending, and end together within a band's time: the uppermost
// takes the most rows, as the others pass over the rows above them first.
TEST(RowParts, PartsEndTogether)
{
    for (const std::int32_t height : {4000, 1000, 437, 97}) {
        for (const std::int32_t first_row : {0, 37, height / 2}) {
            for (int parts = 1; parts <= 8; ++parts) {
                SCOPED_TRACE(std::to_string(height) + " rows from " + std::to_string(first_row) + " in " +
                             std::to_string(parts));
                const std::vector<std::int32_t> starts = PartStarts(height, first_row, parts);
                ASSERT_GE(starts.size(), 2u);
                EXPECT_LE(starts.size(), static_cast<std::size_t>(parts) + 1);
                EXPECT_EQ(starts.front(), first_row / band_rows * band_rows);
                EXPECT_EQ(starts.back(), height);
                for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
                    EXPECT_LT(starts[i], starts[i + 1]);
                    EXPECT_EQ(starts[i] % band_rows, 0);
                }
                if (height >= 1000) {
                    const std::vector<double> times = PartTimes(starts);
                    const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
                    EXPECT_LE(*slowest - *fastest, 2 * band_rows);
                }
            }
        }
    }
    EXPECT_EQ(PartStarts(100, 130, 4), std::vector<std::int32_t>{100});
}

// More parts only while each makes the decode sooner by a share worth a core, and none of
// fewer than four bands.
TEST(RowParts, PartsThatPayFollowTheCoresUpToWhereTheyStopPaying)
{
    EXPECT_EQ(PartsThatPay(4000, 0, 1), 1);
    EXPECT_EQ(PartsThatPay(4000, 0, 2), 2);
    EXPECT_EQ(PartsThatPay(4000, 0, 3), 3);
    const int most = PartsThatPay(4000, 0, 64);
    EXPECT_GE(most, 3);
    EXPECT_LE(most, 6);
    EXPECT_EQ(PartsThatPay(4000, 0, 256), most);
    EXPECT_EQ(PartsThatPay(4 * band_rows * 2, 0, 8), 2);
    EXPECT_EQ(PartsThatPay(4 * band_rows - 1, 0, 8), 1);
    EXPECT_EQ(PartsThatPay(4000, 4000 - 4 * band_rows, 8), 1);
}

// Each part's decoder passes over the rows above it: every pixel equals a whole decode's, each
// row handed on once, in order within a part, for 1 to 8 parts, from the top and from lower
// down. Sizes that end inside an MCU.
TEST(RowParts, EveryPixelEqualsAWholeDecode)
{
    const struct {
        const char* name;
        int sampling[2];
        int width, height;
    } cases[] = {
        {"4:2:0", {2, 2}, 67, 437},
        {"4:2:2", {2, 1}, 45, 301},
        {"4:4:0", {1, 2}, 45, 299},
        {"4:4:4", {1, 1}, 33, 263},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = SampledPattern(c.sampling, c.width, c.height);
        const std::vector<TColor32> whole = DecodeWhole(file);
        for (const std::int32_t first_row : {0, 53}) {
            for (int parts = 1; parts <= 8; ++parts) {
                SCOPED_TRACE(std::to_string(parts) + " parts from row " + std::to_string(first_row));
                const std::vector<std::int32_t> starts = PartStarts(c.height, first_row, parts);
                std::vector<TColor32> pixels(whole.size());
                std::vector<std::int32_t> next_row(starts.begin(), starts.end() - 1);
                std::set<std::int32_t> rows_seen;
                std::mutex lock;
                const std::string warning = DecodeRowParts(
                    starts, c.width, [&](int) { return Started(file); },
                    [&](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
                        const std::lock_guard guard(lock);
                        EXPECT_EQ(first, next_row.at(static_cast<std::size_t>(part)));
                        next_row[static_cast<std::size_t>(part)] = first + count;
                        for (std::int32_t y = first; y < first + count; ++y) EXPECT_TRUE(rows_seen.insert(y).second);
                        std::copy_n(rows, sizes::pixels(count, c.width), pixels.begin() + first * c.width);
                        return true;
                    });
                EXPECT_EQ(warning, "");
                EXPECT_EQ(rows_seen.size(), static_cast<std::size_t>(c.height - starts.front()));
                const auto from = static_cast<std::ptrdiff_t>(starts.front()) * c.width;
                EXPECT_TRUE(std::equal(pixels.begin() + from, pixels.end(), whole.begin() + from));
            }
        }
    }
}

// A part that fails stops the others, and the uppermost failure is raised once all stopped;
// a receiver that does not go on stops every part. Damage low in the file warns as a whole
// decode does.
TEST(RowParts, FailuresStopsAndWarningsAreThoseOfAWholeDecode)
{
    const std::vector<std::uint8_t> file = fixtures::EncodeJpeg(fixtures::Pattern(64, 512));
    const std::vector<std::int32_t> starts = PartStarts(512, 0, 4);
    ASSERT_EQ(starts.size(), 5u);
    const auto ignore = [](int, std::int32_t, std::int32_t, const TColor32*) { return true; };
    const auto failing_from = [&](int failing) {
        return [&, failing](int part) {
            if (part >= failing) throw std::runtime_error("part " + std::to_string(part));
            return Started(file);
        };
    };
    try {
        DecodeRowParts(starts, 64, failing_from(2), ignore);
        FAIL() << "no failure raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 2");
    }

    std::atomic<int> bands = 0;
    DecodeRowParts(
        starts, 64, [&](int) { return Started(file); },
        [&](int, std::int32_t, std::int32_t, const TColor32*) { return ++bands < 2; });
    EXPECT_LE(bands, 2 + 3);

    const std::vector<std::uint8_t> cut(file.begin(), file.end() - static_cast<std::ptrdiff_t>(file.size() / 6));
    EXPECT_EQ(DecodeRowParts(
                  starts, 64, [&](int) { return Started(cut); }, ignore),
              "Premature end of JPEG file");
}
