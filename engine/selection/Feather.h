// Soft edges: a pixel a little outside the range keeps part of its colour. Its weight falls in
// a straight line with its excess e over the range: 1 - e / (D + 1) for e <= D, where D is the
// feather width in colour levels, and 0 beyond. Weights are held in 0..255.
#pragma once

#include "engine/pixels/Color32.h"

// 255 for an excess of 0 (in range), 0 beyond `feather`, else 255 (1 - e / (feather + 1))
// rounded to the nearest whole number; at least 1 for any e <= feather.
int WeightOf(double excess, int feather);

// The picture pixel for a weight: c itself at 255, its grey value (GreyValue) at 0, and
// between them each channel (grey (255 - w) + channel w) / 255, rounded; alpha 255.
TColor32 Blend(TColor32 c, int weight);

// The mask pixel for a weight: an opaque grey of that level, so mask_white at 255 and
// mask_black at 0.
constexpr TColor32 MaskOfWeight(int weight)
{
    return MakeGrey32(weight, 255);
}
