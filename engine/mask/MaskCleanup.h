// Cleaning a mask of specks and holes, and rebuilding the picture from a mask.
//
// The removal pass turns white interior pixels black while they have fewer than 3 white
// neighbours; the filling pass turns black interior pixels white while they have more than 4.
// Both results are unique (the largest such subset, the smallest such superset), so the order
// of the work is free: the mask is cleaned as bits, 64 pixels a word, and after one sweep only
// the words round a change are looked at again. Pixels of the outermost rows and columns never
// change but count as neighbours. Besides the mask, a clean-up needs less than half a byte a
// pixel: the mask as bits, a flag for each word and the work list.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "engine/mask/MaskBits.h"

// How a pass may be cut: in runs of about `rows` rows, which up to `threads` threads (the
// caller's among them) take as they come. The mask is the same however it is cut.
struct CleanupParts {
    unsigned threads = 1;
    std::int32_t rows = 64;
};

void RemoveSpecks(MaskBits& mask, const CleanupParts& parts = {});
void FillHoles(MaskBits& mask, const CleanupParts& parts = {});

// Both passes, removal first.
void CleanMask(MaskBits& mask, const CleanupParts& parts = {});

// The same on a 32-bit mask, where a pixel counts as white when it is not mask_black. Only the
// pixels that end on the other side are written: mask_black where a white one ends black,
// mask_white where a black one ends white; every other pixel keeps its value.
void CleanMask(TBitmap32& mask);

// Rewrites the picture: the source pixel where the mask is not mask_black, its grey value
// where it is. When the three differ in size, only the pixels that lie inside all of them are
// read or written.
void ApplyMask(const TBitmap32& source, const TBitmap32& mask, TBitmap32& picture);
