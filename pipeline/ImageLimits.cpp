#include "pipeline/ImageLimits.h"

#include "base/Errors.h"
#include "pipeline/MemoryBudget.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint64_t megapixel = 1'000'000;

// With --filter: the photo at three bytes a pixel, the masks as bits with the clean-up's flags
// and work list (a byte at most), and room for what the decoder holds at the same time of a
// photo that it must have whole (four bytes for a turned one; a progressive one's coefficients,
// three bytes at 4:2:0).
constexpr std::uint64_t filter_held_bytes_per_pixel = 3 + filter_bytes_per_pixel + 4;

}  // namespace

std::uint64_t HeldBytesPerPixel(bool filter)
{
    return filter ? filter_held_bytes_per_pixel : go_bytes_per_pixel;
}

std::uint64_t DefaultMaxMegapixels(std::size_t parallel_jobs, std::uint64_t bytes_per_pixel)
{
    const std::uint64_t share = UsableMemory() / std::max<std::size_t>(parallel_jobs, 1);
    return std::max<std::uint64_t>(share / bytes_per_pixel / megapixel, 1);
}

void CheckImageSize(std::int32_t width, std::int32_t height, std::uint64_t max_megapixels)
{
    const std::uint64_t pixels = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
    if (pixels <= max_megapixels * megapixel) return;
    throw Exception("the image is " + std::to_string(width) + "x" + std::to_string(height) + " pixels (" +
                    std::to_string((pixels + megapixel - 1) / megapixel) + " megapixels), more than the limit of " +
                    std::to_string(max_megapixels) + " megapixels (--max-megapixels)");
}
