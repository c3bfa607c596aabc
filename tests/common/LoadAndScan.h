// The window's Go in one call, for the tests and benchmarks that compare against it; the window
// itself, which must know the size also when a later step fails, loads and draws in two steps.
#pragma once

#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"

#include <filesystem>

// Loads `path`, then draws and scans as DrawAndScan does; returns the JPEG's size. A failed load
// (EFOpenError, EJPEG) leaves every image untouched.
inline ImageSize LoadAndScan(const std::filesystem::path& path, const CentralColour& centre,
                             const Thresholds& thresholds, GoImages images)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    DrawAndScan(jpeg, centre, thresholds, images);
    return {jpeg.Width(), jpeg.Height()};
}
