// Hands bands of finished rows from the decoding thread to a second thread that encodes them,
// so that decoding and encoding overlap as they do in a pipe of two programs. Where the system
// refuses the second thread, each band is encoded on the decoding thread as it comes.
#pragma once

#include "base/Threads.h"
#include "engine/pixels/Color32.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class BandPipeline {
public:
    struct Band {
        std::vector<TColor32> mask, picture;
        std::int32_t rows = 0;
        std::int32_t first_row = 0;
        // Where the consumer makes the mask and picture itself: the decoded rows, which the
        // publisher keeps until then.
        const TColor32* source = nullptr;
        // Rows of the photo that the consumer wants besides, such as a preview's (the others
        // left as they are).
        std::vector<TColor32> photo;
    };
    using Consume = std::function<void(const Band&)>;

    // At most `bands` bands are published and not yet consumed.
    explicit BandPipeline(Consume consume, std::size_t bands = 4);
    ~BandPipeline();  // abandons what is not consumed yet
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    // A band to fill, once the consumer has done with it; raises what the consumer raised.
    Band& NextFree();
    // The band from NextFree is filled.
    void Publish();
    // Waits until every band is consumed; raises what the consumer raised.
    void Finish();

private:
    void Run() noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Band> bands_;
    std::size_t published_ = 0, consumed_ = 0;  // band i lives in bands_[i % size]
    bool closed_ = false, abandoned_ = false;
    std::exception_ptr error_;
    Consume consume_;
    threads::Workers thread_;  // none where the system refused it
};
