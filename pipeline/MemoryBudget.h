// How much memory the working images of one command may take, so that an image too large for
// the machine is refused before anything is allocated: a small file can declare a frame of
// 65500 x 65500 pixels, and a system that grants memory lazily would otherwise end the process
// part way instead of reporting an error.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes each pixel costs while Go holds its images: source, mask and picture.
constexpr std::uint64_t go_bytes_per_pixel = 12;
// And what Filter adds for a while: the mask as bits, a flag for each word and the work list,
// less than half a byte a pixel (MaskCleanup.h).
constexpr std::uint64_t filter_bytes_per_pixel = 1;
// What the window's Go finds room for before it starts: its images and a Filter after it.
constexpr std::uint64_t window_bytes_per_pixel = go_bytes_per_pixel + filter_bytes_per_pixel;

// Half of the physical memory, or of the address space where that is smaller (a 32-bit
// process, an address space limit such as ulimit -v): the rest is left to the system, the
// decoder and the other programs.
std::uint64_t UsableMemory();

// True when `pixels` pixels at `bytes_per_pixel` each fit in `memory`; computed so that no
// product can wrap.
bool Fits(std::uint64_t pixels, std::uint64_t bytes_per_pixel, std::uint64_t memory);
