// Regions of a mask held as bits (MaskBits): keeping only those that the user points at, and
// letting a soft edge grow out from a region. Regions are 8-connected: a pixel touches the
// eight round it.
//
// The work goes run by run (a run: set bits side by side in a row), with a list of runs still
// to look round; the list is kept to a small part of the mask's size, and what does not fit is
// found again by a sweep over the whole mask, so the time stays linear in the number of pixels
// and the memory within a byte for eight pixels (the mask's own size) plus the list.
#pragma once

#include "engine/mask/MaskBits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelPoint {
    std::int32_t x = 0, y = 0;
};

// Clears every region of `mask` that holds none of the seeds. Seeds outside the mask or on a
// clear bit hold no region. Needs one more bit a pixel while it works.
void KeepSeededRegions(MaskBits& mask, const std::vector<PixelPoint>& seeds);
// As KeepSeededRegions, leaving `mask` as it is: sets in `reached` (of the same size, clear) the
// regions of `mask` that hold a seed.
void FindSeededRegions(const MaskBits& mask, const std::vector<PixelPoint>& seeds, MaskBits& reached);

// Adds to `region` each pixel of `edge` that joins it through pixels of `edge`. Both have one
// size.
void GrowIntoEdge(MaskBits& region, const MaskBits& edge);

// The weights of a row once the regions are settled: within the region, a pixel that the
// ranges kept (`hard`) keeps its weight from them (`weights`), and one that the clean-up
// added weighs 255; outside it, a pixel of the grown soft edge (`grown`) keeps its weight and
// every other weighs 0. `region`, `hard` and `grown` are the row's bits; rewrites `weights`.
void SettleRowWeights(const std::uint64_t* region, const std::uint64_t* hard, const std::uint64_t* grown,
                      std::int32_t width, std::uint8_t* weights);

// How many entries the list of runs may hold for a mask of so many pixels: about a byte for
// every 64 pixels, but not fewer than a few thousand runs.
std::size_t RunListLimit(std::size_t pixels);
