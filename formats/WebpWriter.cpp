/*
 * Gathers rows of pixels in a libwebp picture and encodes them in one go at the end. The
 * constructor checks the size and allocates the picture, WriteRows fills it from the top with
 * next_row as its place, and Finish encodes it into memory. A colour profile is added afterwards,
 * by wrapping the encoded image in a new container. The picture belongs to State, whose destructor
 * frees it, also when the constructor throws.
 */
#include "formats/WebpWriter.h"

#include "base/Errors.h"
#include "base/Sizes.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <string>

struct WebpWriter::State {
    WebpSettings settings;
    // Zeroed, so that the destructor can free it even when the size check throws before
    // WebPPictureInit has run.
    WebPPicture picture{};
    std::int32_t next_row = 0;
    ~State() { WebPPictureFree(&picture); }
};

namespace {

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The 0 passed to WebPMuxCreate and WebPMuxSetChunk means no copy, so image and icc must outlive
// mux. The assembled file is libwebp's own allocation, copied to a vector and then cleared.
std::vector<std::uint8_t> WithProfile(const WebPMemoryWriter& image, const std::vector<std::uint8_t>& icc)
{
    const WebPData image_data{image.mem, image.size};
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image_data, 0));
    const WebPData profile{icc.data(), icc.size()};
    WebPData assembled{};
    if (!mux || WebPMuxSetChunk(mux.get(), "ICCP", &profile, 0) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw Exception("the WebP file cannot be assembled with its colour profile");
    std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

}  // namespace

WebpWriter::WebpWriter(std::int32_t width, std::int32_t height, WebpSettings settings)
    : state_(std::make_unique<State>())
{
    if (width < 1 || height < 1 || width > webp_max_side || height > webp_max_side)
        throw Exception("a WebP image is at most " + std::to_string(webp_max_side) + " pixels wide and high");
    state_->settings = std::move(settings);
    if (!WebPPictureInit(&state_->picture)) throw Exception("libwebp does not match its headers");
    state_->picture.use_argb = 1;  // ARGB words, as TColor32
    state_->picture.width = width;
    state_->picture.height = height;
    // The sides and use_argb must be set by now: they decide which planes are allocated and how
    // large.
    if (!WebPPictureAlloc(&state_->picture)) throw EOutOfMemory("Out of memory");
}

WebpWriter::~WebpWriter() = default;

void WebpWriter::WriteRows(const TColor32* rows, std::int32_t count)
{
    WebPPicture& picture = state_->picture;
    const std::size_t width = static_cast<std::size_t>(picture.width);
    // Rows past the picture's height are dropped: with 10 rows in all and next_row at 8, a count
    // of 5 copies two.
    for (std::int32_t i = 0; i < count && state_->next_row < picture.height; ++i, ++state_->next_row) {
        // argb_stride counts pixels, not bytes, and may differ from the width, so each row is
        // placed by it.
        std::uint32_t* row = picture.argb + sizes::offset(state_->next_row, picture.argb_stride);
        const TColor32* from = rows + static_cast<std::size_t>(i) * width;
        if (state_->settings.keep_alpha) {
            std::memcpy(row, from, width * sizeof(TColor32));
        } else {
            // Sets alpha to 255 and leaves the colour: 0x00123456 becomes 0xFF123456.
            for (std::size_t x = 0; x < width; ++x) row[x] = from[x] | 0xFF000000u;
        }
    }
}

std::vector<std::uint8_t> WebpWriter::Finish()
{
    const WebpSettings& settings = state_->settings;
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw Exception("libwebp does not match its headers");
    config.quality = static_cast<float>(settings.quality);
    if (settings.lossless) {
        config.lossless = 1;
        // Without exact, libwebp may change the colour under fully transparent pixels to save
        // space. Opaque pictures have none.
        config.exact = settings.keep_alpha ? 1 : 0;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // Frees the encoded bytes on a throw and on both returns, in each case after the returned
    // vector has been built from them.
    struct WriterClear {
        WebPMemoryWriter& writer;
        ~WriterClear() { WebPMemoryWriterClear(&writer); }
    } clear{writer};
    state_->picture.writer = WebPMemoryWrite;
    // WebPMemoryWrite finds its buffer through custom_ptr, so the two are set together.
    state_->picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &state_->picture))
        throw Exception("WebP encoding failed (libwebp error " + std::to_string(state_->picture.error_code) + ")");
    if (!settings.icc.empty()) return WithProfile(writer, settings.icc);
    return {writer.mem, writer.mem + writer.size};
}
