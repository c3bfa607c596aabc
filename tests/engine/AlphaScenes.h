// Photos with a known alpha, made here: a red object over a textured background, its colour
// mixed into each pixel by the object's true coverage (from 8 x 8 samples a pixel).
#pragma once

#include "engine/mask/MaskBits.h"
#include "engine/pixels/Color32.h"

#include <cstdint>
#include <vector>

struct AlphaScene {
    std::int32_t width = 0, height = 0;
    std::vector<TColor32> photo;       // row by row
    std::vector<std::uint8_t> alpha;   // the object's coverage, in 255ths
    MaskBits hard;                     // what a colour range round the object's red keeps
    std::vector<std::uint8_t> excess;  // each pixel's largest excess over that range, in levels
};

// A red object with a wavy outline, hairs 0.6 to 1.6 pixels wide, its right side blurred by a
// motion across; or, with `plain_outline`, only the outline, smooth, with its sub-pixel coverage.
// Made once, on first use.
const AlphaScene& TheAlphaScene(bool plain_outline);
