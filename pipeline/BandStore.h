// Buffers of a band of decoded rows each, handed from the thread that decodes to the thread
// that takes them over (as BandPipeline does with bands), and given back from there. At most
// `bands` of them are ever made, and those given back are used again first, so that no more
// memory is touched than the bands held at once need.
#pragma once

#include "engine/pixels/Color32.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class BandStore {
public:
    BandStore(std::size_t bands, std::size_t pixels_per_band);

    // A buffer, waiting for one to be given back when all are out. `kept` of those out are
    // kept by the caller, not handed over: when that is all of them, none can come back, and
    // it gives nullptr.
    TColor32* Take(std::size_t kept);
    // From any thread.
    void Give(const TColor32* buffer);

private:
    std::size_t bands_, pixels_per_band_;
    std::mutex mutex_;
    std::condition_variable given_;
    std::vector<std::unique_ptr<TColor32[]>> made_;
    std::vector<TColor32*> free_;
};
