// Bands of any kind handed from one thread to another, each consumed as it was filled.
#include "pipeline/BandPipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Words {
    int number = 0;
    std::string text;
};

}  // namespace

// Few slots for many bands: each slot is filled again only once consumed, so every band comes
// whole and in order.
TEST(BandPipeline, ConsumesEveryBandInOrderAsItWasFilled)
{
    std::vector<std::string> consumed;
    BandPipelineOf<Words> pipeline(
        [&](const Words& band) { consumed.push_back(std::to_string(band.number) + " " + band.text); }, 3);
    std::vector<std::string> published;
    for (int i = 0; i < 200; ++i) {
        Words& band = pipeline.NextFree();
        band.number = i;
        band.text.assign(static_cast<std::size_t>(i % 7), 'x');
        published.push_back(std::to_string(i) + " " + band.text);
        pipeline.Publish();
    }
    pipeline.Finish();
    EXPECT_EQ(consumed, published);
}

// What the consumer raises comes back to the publisher, at the latest from Finish.
TEST(BandPipeline, RaisesWhatTheConsumerRaised)
{
    BandPipelineOf<int> pipeline(
        [](int band) {
            if (band == 2) throw std::runtime_error("band 2");
        },
        2);
    try {
        for (int i = 0; i < 100; ++i) {
            pipeline.NextFree() = i;
            pipeline.Publish();
        }
        pipeline.Finish();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "band 2");
    }
}
