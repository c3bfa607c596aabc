// The part of Go that follows the file test and the reading of the central colour: load the
// JPEG, draw it into the source image, build mask and picture. Shared by the window and the
// command-line tool so that both give the same pixels.
#pragma once

#include "Bitmap32.h"
#include "ColourRange.h"

#include <cstdint>
#include <filesystem>

struct GoImages {
    TBitmap32& source;  // the right view's bitmap
    TBitmap32& mask;    // new and empty on entry
    TBitmap32& picture; // new and empty on entry
    std::int32_t& jpg_width;
    std::int32_t& jpg_height;
};

// Loads `path`, sets jpg_width/jpg_height, draws into the source, sizes mask then picture and
// scans. Errors travel on (EFOpenError, EJPEG, EOutOfMemory) and leave the images as the
// window's Go leaves them on that failure: mask and picture empty (the mask sized when only
// the picture could not be allocated), the source untouched when the load failed.
//
// Each band of rows is scanned as soon as it is decoded, while it is still in cache.
void LoadAndScan(const std::filesystem::path& path, const CentralColour& centre, const Thresholds& thresholds,
                 GoImages images);
