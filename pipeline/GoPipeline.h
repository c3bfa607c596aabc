// The part of Go that follows the file test and the reading of the central colour: load the
// JPEG, draw it into the source image, build mask and picture. The window's Go; the
// command-line tool scans its bands on its own.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "engine/selection/BoxScan.h"

#include <cstdint>

class TJPEGImage;

struct GoImages {
    TBitmap32& source;   // the right view's bitmap
    TBitmap32& mask;     // new and empty on entry
    TBitmap32& picture;  // new and empty on entry
};

struct ImageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Draws a loaded JPEG into the source, sizes mask then picture and scans. Errors travel on
// (EJPEG, EOutOfMemory) and leave the images as the window's Go leaves them on that failure:
// mask and picture empty, the source sized to the JPEG.
//
// Each band of rows is scanned as soon as it is decoded, while it is still in cache.
void DrawAndScan(TJPEGImage& jpeg, const CentralColour& centre, const Thresholds& thresholds, GoImages images);
