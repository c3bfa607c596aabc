// Pixel memory for working images. Go frees and re-creates three large images every time;
// fresh pages from the system cost more than the scan itself, so a freed block is kept for
// the next image of the same size. Safe to use from several threads.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>
#include <memory>

namespace pixel_memory {

struct Release {
    std::size_t count = 0;
    void operator()(TColor32* block) const noexcept;
};

using Block = std::unique_ptr<TColor32[], Release>;

// A block of `count` pixels, content undefined; throws EOutOfMemory when it cannot be had.
Block acquire(std::size_t count);

// Gives every kept block back to the system.
void trim() noexcept;

}  // namespace pixel_memory
