// How the grey of a pixel that is not kept is made. The window's rule, the plain average of
// red, green and blue, makes greens and reds as light as blues, which the eye does not see so;
// a luma follows the eye's weights: Rec. 601's (0.299, 0.587, 0.114), or Rec. 709's (0.2126,
// 0.7152, 0.0722), each rounded to the nearest level.
#pragma once

#include "engine/pixels/Color32.h"

#include <cstddef>

enum class GreyRule { average, luma, luma709 };

// The grey level of c by the rule (GreyValue's level for average).
int GreyLevel(TColor32 c, GreyRule rule);

// The picture of `count` pixels again from their source and their mask, with the grey of
// `rule`: each channel (grey (255 - w) + channel w) / 255 rounded, w being the mask's level, so
// a kept pixel stays whole and one out of range is its grey, as the scans make it with theirs.
void RegreyPicture(const TColor32* source, const TColor32* mask, std::size_t count, GreyRule rule, TColor32* picture);
