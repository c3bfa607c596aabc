// Cleaning a mask of specks and holes, and rebuilding the picture from a mask.
//
// The removal pass turns white interior pixels black while they have fewer than 3 white
// neighbours; the filling pass turns black interior pixels white while they have more than 4.
// Both results are unique (the largest such subset, the smallest such superset), so they are
// computed by peeling with a work list, in time linear in the number of pixels, rather than by
// sweeping the image until nothing changes. Pixels of the outermost rows and columns never
// change but count as neighbours.
#pragma once

#include "engine/Bitmap32.h"

// A pixel counts as white when it is not mask_black.
void RemoveSpecks(TBitmap32& mask);
void FillHoles(TBitmap32& mask);

// Both passes, removal first.
void CleanMask(TBitmap32& mask);

// Rewrites the picture: the source pixel where the mask is not mask_black, its grey value
// where it is. When the three differ in size, only the pixels that lie inside all of them are
// read or written.
void ApplyMask(const TBitmap32& source, const TBitmap32& mask, TBitmap32& picture);
