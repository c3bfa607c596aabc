// The points of the command line in one photo's pixels: a share in per cent becomes a column or
// row once the photo's upright size is known.
#pragma once

#include "tools/options/CommandLine.h"

#include <cstdint>

// True when some point or corner is given in per cent.
bool HasSharesOfTheSize(const Options& options);

// The options with every point and corner in pixels. Raises Exception for a sample whose
// corners in per cent hold no pixel of this photo.
Options WithPointsInPixels(const Options& options, std::int32_t width, std::int32_t height);
