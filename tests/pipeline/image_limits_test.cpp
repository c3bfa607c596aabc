// The memory that a photo's work holds, worked out from its frame, and the limit held to it.
#include "pipeline/ImageLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds frames by hand and checks two figures drawn from them: the bytes a pixel that a kind of
// work holds, and whether that total passes the limit. The first test fixes the cost of each frame
// and work, and the second relies on the same costs when it expects a refusal or none. No JPEG is
// decoded, so sampling factors, size and the whole-image flag are all that a frame supplies.
JpegFrame Frame(std::int32_t width, std::int32_t height, std::vector<std::array<int, 3>> components,
                bool progressive = true)
{
    JpegFrame frame;
    frame.width = width;
    frame.height = height;
    frame.components = std::move(components);
    // True unless a case passes false, so a frame counts as progressive by default and its
    // coefficients add to the cost.
    frame.buffers_whole_image = progressive;
    return frame;
}

// Each triple is a component's id, then its horizontal and vertical sampling factors.
const std::vector<std::array<int, 3>> ycc420 = {{1, 2, 2}, {2, 1, 1}, {3, 1, 1}},
                                      ycc422 = {{1, 2, 1}, {2, 1, 1}, {3, 1, 1}},
                                      ycc444 = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}},
                                      cmyk444 = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}}, grey = {{1, 1, 1}};

// The message of the limit's refusal, or empty when the work is allowed.
std::string Refusal(const JpegFrame& frame, const PhotoWork& work, std::uint64_t max_megapixels)
{
    // Only Exception becomes a message; an error of another type leaves the helper and fails the
    // test.
    try {
        CheckHeldMemory(frame, work, max_megapixels);
        return "";
    } catch (const Exception& error) {
        return error.what();
    }
}

}  // namespace

TEST(ImageLimits, BytesAPixelComeFromTheFrameAndTheWork)
{
    const PhotoWork bands, filter{.filter = true}, turned_filter{.filter = true, .decoded_whole = true},
        connected{.connected = true}, turned{.decoded_whole = true};
    const struct {
        const char* what;
        JpegFrame frame;
        PhotoWork work;
        std::uint64_t bytes;
    } cases[] = {
        {"baseline in bands", Frame(8, 8, ycc420, false), bands, 0},
        {"baseline turned", Frame(8, 8, ycc420, false), turned, 4},
        {"progressive 4:2:0", Frame(8, 8, ycc420), bands, 3},
        {"progressive 4:2:2", Frame(8, 8, ycc422), bands, 4},
        {"progressive 4:4:4", Frame(8, 8, ycc444), bands, 6},
        {"progressive CMYK", Frame(8, 8, cmyk444), bands, 8},
        {"progressive grey", Frame(8, 8, grey), bands, 2},
        {"cleaned, baseline", Frame(8, 8, ycc420, false), filter, 4},
        {"cleaned, turned progressive 4:4:4", Frame(8, 8, ycc444), turned_filter, 14},
        {"cleaned, turned progressive CMYK", Frame(8, 8, cmyk444), turned_filter, 16},
        {"regions of a progressive 4:2:0", Frame(8, 8, ycc420), connected, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameBytesPerPixel(c.frame, c.work), c.bytes) << c.what;
}

TEST(ImageLimits, AWorkIsRefusedOnlyPastItsLimit)
{
    const PhotoWork filter{.filter = true}, turned_filter{.filter = true, .decoded_whole = true};
    // Megapixels are rounded up, so 1.001 million pixels read as 2. The pixel count alone refuses
    // this frame: at 4 bytes a pixel it needs about 4 MB, within the 8 MB allowed.
    const std::string more_pixels =
        "the image is 1000x1001 pixels (2 megapixels), more than the limit of 1 megapixels "
        "(--max-megapixels)";
    // Turned 4:2:0 takes 3 + 4 + 4 = 11 bytes a pixel, so 800x1000 needs 8.8 MB, shown as 9,
    // though its pixels are under the limit.
    const struct {
        const char* what;
        JpegFrame frame;
        PhotoWork work;
        std::string refusal;
    } cases[] = {
        {"exactly at the limit", Frame(1000, 1000, ycc420, false), filter, ""},
        {"a row more", Frame(1000, 1001, ycc420, false), filter, more_pixels},
        // At most 8 bytes a pixel under --filter, and the cleaned progressive frame takes 3 + 1 + 6.
        {"progressive 4:4:4 cleaned", Frame(1000, 1000, ycc444), filter,
         "the image is 1000x1000 pixels and needs 10 MB here, more than the 8 MB that the limit of 1 megapixels "
         "allows (--max-megapixels)"},
        {"progressive 4:2:0 cleaned", Frame(1000, 1000, ycc420), filter, ""},
        {"progressive 4:2:0 cleaned, turned", Frame(800, 1000, ycc420), turned_filter,
         "the image is 800x1000 pixels and needs 9 MB here, more than the 8 MB that the limit of 1 megapixels "
         "allows (--max-megapixels)"},
        // In bands, only the preview is held: scaled to at most 2048 pixels a side, it fits.
        {"tall preview in bands",
         Frame(1024, 65500, ycc420, false),
         {.preview_width = 1024, .preview_height = 65500},
         ""},
        {"large preview in bands",
         Frame(1024, 2048, ycc420, false),
         {.preview_width = 1024, .preview_height = 2048},
         "the image is 1024x2048 pixels and needs 36 MB here, more than the 12 MB that the limit of 1 megapixels "
         "allows (--max-megapixels)"},
        {"band by band, far past the limit", Frame(8000, 6000, ycc420, false), {}, ""},
    };
    // The limit is 1 megapixel for every case, and the whole message is compared, so a change of
    // wording or rounding fails here too.
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.frame, c.work, 1), c.refusal) << c.what;
}
