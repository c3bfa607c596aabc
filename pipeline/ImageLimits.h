// The largest image the tool holds whole in memory, so that a small file declaring a huge
// frame is refused before anything is allocated instead of exhausting the machine.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes each pixel costs where the tool holds a whole image: Go's three images, or with
// --filter the photo at three bytes, the masks as bits and the clean-up.
std::uint64_t HeldBytesPerPixel(bool filter);

// The limit when none is given: half of the memory (see UsableMemory), shared among the images
// processed at once. At least 1.
std::uint64_t DefaultMaxMegapixels(std::size_t parallel_jobs, std::uint64_t bytes_per_pixel);

// Raises Exception naming the image's size and the limit when it has more pixels than the limit.
void CheckImageSize(std::int32_t width, std::int32_t height, std::uint64_t max_megapixels);
