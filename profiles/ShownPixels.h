// The tool's helpers for colours read off a photo: a picked or sampled area, a pixel explained
// and a colour printed are all in the sRGB colours that the photo shows.
#pragma once

#include "profiles/ShownColours.h"

#include <span>
#include <vector>

// The area's pixels as sRGB colours, for MedianColour, SampledBox and the rest of
// AreaSample.h. (A sampled perceptual range then takes L*a*b* of the 8-bit sRGB colours.)
std::vector<TColor32> ShownPixels(ShownColours& colours, std::span<const TColor32> stored);

// Output rows (stored numbers: kept pixels and greys) turned into sRGB numbers in place,
// relative colorimetric, for outputs that carry no profile.
void ConvertToSrgb(ShownColours& colours, TColor32* pixels, std::size_t count);
