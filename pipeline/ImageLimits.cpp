#include "pipeline/ImageLimits.h"

#include "base/Errors.h"
#include "engine/preview/Preview.h"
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

// The most bytes a pixel of the whole image that libjpeg's coefficients take: 64 of two bytes for
// each block of each component, the larger sampling factors giving a component more blocks.
std::uint64_t CoefficientBytesPerPixel(const JpegFrame& frame)
{
    std::uint64_t h_max = 1, v_max = 1, samples = 0;
    for (const auto& [id, h, v] : frame.components) {
        h_max = std::max<std::uint64_t>(h_max, static_cast<std::uint64_t>(std::max(h, 1)));
        v_max = std::max<std::uint64_t>(v_max, static_cast<std::uint64_t>(std::max(v, 1)));
    }
    for (const auto& [id, h, v] : frame.components)
        samples += static_cast<std::uint64_t>(std::max(h, 1)) * static_cast<std::uint64_t>(std::max(v, 1));
    const std::uint64_t per_pixel = 2 * samples, area = h_max * v_max;
    return (per_pixel + area - 1) / area;
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + megapixel - 1) / megapixel) + " MB";
}

}  // namespace

std::uint64_t HeldBytesPerPixel(bool filter)
{
    return filter ? filter_held_bytes_per_pixel : go_bytes_per_pixel;
}

std::uint64_t FrameBytesPerPixel(const JpegFrame& frame, const PhotoWork& work)
{
    std::uint64_t bytes = work.filter ? 3 + filter_bytes_per_pixel : work.connected ? 1 : 0;
    if (work.decoded_whole) bytes += sizeof(std::uint32_t);
    if (frame.buffers_whole_image) bytes += CoefficientBytesPerPixel(frame);
    return bytes;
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

std::uint64_t CheckHeldMemory(const JpegFrame& frame, const PhotoWork& work, std::uint64_t max_megapixels)
{
    const std::uint64_t per_pixel = FrameBytesPerPixel(frame, work);
    if (per_pixel > 0) CheckImageSize(frame.width, frame.height, max_megapixels);
    const std::uint64_t pixels = std::uint64_t(std::max(frame.width, 0)) * std::uint64_t(std::max(frame.height, 0));
    const std::uint64_t preview =
        work.preview_width > 0 ? PreviewMaker::HeldBytes(work.preview_width, work.preview_height) : 0;
    // The pixels are at most 65500 x 65500, the limit at most a million megapixels: no product wraps.
    const std::uint64_t held = pixels * per_pixel + preview;
    const std::uint64_t allowed = max_megapixels * megapixel * HeldBytesPerPixel(work.filter);
    if (held <= allowed) return allowed - held;
    throw Exception("the image is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                    " pixels and needs " + Megabytes(held) + " here, more than the " + Megabytes(allowed) +
                    " that the limit of " + std::to_string(max_megapixels) + " megapixels allows (--max-megapixels)");
}
