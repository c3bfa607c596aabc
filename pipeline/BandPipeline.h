// Hands bands of finished rows from the decoding thread to a second thread that encodes them,
// so that decoding and encoding overlap as they do in a pipe of two programs. Where the system
// refuses the second thread, each band is encoded on the decoding thread as it comes.
#pragma once

#include "base/Threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

// What a band carries is its user's: the pipeline hands over slots, 0 to Slots() - 1, each the
// place of one band (BandPipelineOf keeps a band of its own type in each).
class BandPipeline {
public:
    using Consume = std::function<void(std::size_t slot)>;

    // At most `bands` bands are published and not yet consumed.
    explicit BandPipeline(Consume consume, std::size_t bands = 4);
    ~BandPipeline();  // abandons what is not consumed yet
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    std::size_t Slots() const { return bands_; }
    // The slot of a band to fill, once the consumer has done with it; raises what the consumer
    // raised.
    std::size_t NextFree();
    // The band from NextFree is filled.
    void Publish();
    // Waits until every band is consumed; raises what the consumer raised.
    void Finish();

private:
    void Run() noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t bands_;
    std::size_t published_ = 0, consumed_ = 0;  // band i lives in slot i % bands_
    bool closed_ = false, abandoned_ = false;
    std::exception_ptr error_;
    Consume consume_;
    threads::Workers thread_;  // none where the system refused it
};

// A pipeline of bands of type Band, each filled in place and consumed as it was filled.
template <class Band>
class BandPipelineOf {
public:
    using Consume = std::function<void(const Band&)>;

    explicit BandPipelineOf(Consume consume, std::size_t bands = 4)
        : bands_(std::max<std::size_t>(bands, 1)),
          consume_(std::move(consume)),
          pipeline_([this](std::size_t slot) { consume_(bands_[slot]); }, bands_.size())
    {
    }

    Band& NextFree() { return bands_[pipeline_.NextFree()]; }
    void Publish() { pipeline_.Publish(); }
    void Finish() { pipeline_.Finish(); }

private:
    std::vector<Band> bands_;
    Consume consume_;
    BandPipeline pipeline_;  // last: its thread ends before the bands go
};
