// The largest image the tool holds whole in memory, so that a small file declaring a huge
// frame is refused before anything is allocated instead of exhausting the machine.
#pragma once

#include "jpeg/JpegDecoder.h"

#include <cstddef>
#include <cstdint>

// The bytes a pixel that a limit in megapixels stands for, where the tool holds a whole image:
// Go's three images, or with --filter the photo at three bytes, the masks as bits, the clean-up
// and room for a decoded image. The default limit is worked out with them.
std::uint64_t HeldBytesPerPixel(bool filter);

// What one photo's work holds of it at once, beside the frame.
struct PhotoWork {
    bool filter = false;         // the photo at three bytes a pixel, the masks as bits, the clean-up
    bool connected = false;      // the mask as bits and the runs of its regions
    bool decoded_whole = false;  // the decoded photo at four bytes a pixel: to turn it, or to read a pipe again
    // The size of the photo upright, when a preview of it is made; 0 for none.
    std::int32_t preview_width = 0, preview_height = 0;
};

// The bytes that each pixel of the stored frame costs at once in `work`: what the work holds,
// and the coefficients of every component where libjpeg holds them whole (two bytes each, as
// many as the component's sampling gives it), rounded up. 0 when the work goes band by band.
std::uint64_t FrameBytesPerPixel(const JpegFrame& frame, const PhotoWork& work);

// The limit when none is given: half of the memory (see UsableMemory), shared among the images
// processed at once. At least 1.
std::uint64_t DefaultMaxMegapixels(std::size_t parallel_jobs, std::uint64_t bytes_per_pixel);

// Raises Exception naming the image's size and the limit when it has more pixels than the limit.
void CheckImageSize(std::int32_t width, std::int32_t height, std::uint64_t max_megapixels);

// Raises Exception, before anything is allocated, where the work holds a whole image and the
// frame has more pixels than the limit, or where it holds more bytes, the preview's among them,
// than the limit's megapixels at HeldBytesPerPixel(work.filter) each. Returns the bytes that
// the limit leaves beside them.
std::uint64_t CheckHeldMemory(const JpegFrame& frame, const PhotoWork& work, std::uint64_t max_megapixels);
