// WebP through libwebp: the file is held (its EXIF and XMP chunks come after the image), its
// chunks found by libwebpdemux, the image decoded at once straight into TColor32 (B, G, R, A).
#include "base/Sizes.h"
#include "formats/ReaderParts.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// Lets unique_ptr free the demuxer on each way out of the constructor, the throwing ones included.
struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The constructor reads headers and metadata and DecodeWhole reads the pixels later, both from
// bytes_, so the file's bytes stay held as long as the reader.
class WebpReader : public WholeImageReader {
public:
    WebpReader(ByteInput input, const ReadLimits& limits);

private:
    void DecodeWhole(TColor32* pixels) override;
    std::vector<std::uint8_t> Chunk(WebPDemuxer* demux, const char* fourcc) const;

    HeldBytes bytes_;
};

WebpReader::WebpReader(ByteInput input, const ReadLimits& limits) : bytes_(input.ReadAll())
{
    info_.format = ImageFormat::webp;
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes_.data(), bytes_.size(), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) throw EImageRead("the WebP file is cut short");
    if (status != VP8_STATUS_OK) throw EImageRead("damaged WebP file: its headers cannot be read");
    if (features.has_animation) throw EImageRead("unsupported WebP: an animation");
    CheckFrame("WebP", static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), limits);
    info_.width = features.width;
    info_.height = features.height;
    info_.has_alpha = features.has_alpha != 0;
    info_.decodes_whole = true;
    // The demuxer does not copy the file: data only points into bytes_, which must not change
    // while demux lives.
    const WebPData data{bytes_.data(), bytes_.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
    // A partial parse can hand back a demuxer for a file that stops early, so the state is checked
    // too. Only WEBP_DEMUX_DONE means that the chunks after the image were reached as well.
    if (!demux || state != WEBP_DEMUX_DONE) throw EImageRead("the WebP file is cut short or damaged");
    const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    // The flags come from the extended header, and a file without one has no such chunks to look
    // for.
    if (flags & ICCP_FLAG) info_.icc = Chunk(demux.get(), "ICCP");
    if (flags & EXIF_FLAG) info_.exif = Chunk(demux.get(), "EXIF");
    if (!info_.exif.empty()) info_.exif = ExifWithHeader(info_.exif);
    // A chunk's name is four characters, so the space belongs to it.
    if (flags & XMP_FLAG) info_.xmp = Chunk(demux.get(), "XMP ");
}

// Gives a copy of the first chunk of that name, or an empty vector where the flags promised one
// that is not there.
std::vector<std::uint8_t> WebpReader::Chunk(WebPDemuxer* demux, const char* fourcc) const
{
    WebPChunkIterator chunk{};
    std::vector<std::uint8_t> bytes;
    // Chunks are numbered from 1; 0 would ask for the last one. The iterator points into the file,
    // hence the copy.
    if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

// The caller gives room for width times height pixels, rows without gaps.
void WebpReader::DecodeWhole(TColor32* pixels)
{
    // Straight into the held pixels, B, G, R, A in memory being TColor32; the loop filter of a
    // lossy image runs on a thread of its own.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw EImageRead("libwebp does not match its headers");
    config.options.use_threads = 1;
    // MODE_BGRA leaves the colours unmultiplied by alpha.
    config.output.colorspace = MODE_BGRA;
    // With external memory libwebp writes into the caller's buffer and WebPFreeDecBuffer does not
    // free it.
    config.output.is_external_memory = 1;
    // The stride is in bytes: a width of 100 gives 400, and with 50 rows a size of 20000.
    const std::size_t stride = sizes::product(static_cast<std::uint64_t>(info_.width), sizeof(TColor32));
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(pixels);
    config.output.u.RGBA.stride = sizes::to_int(stride);
    config.output.u.RGBA.size = sizes::product(stride, static_cast<std::uint64_t>(info_.height));
    const VP8StatusCode status = WebPDecode(bytes_.data(), bytes_.size(), &config);
    // Released before the status is looked at, since both checks below throw.
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) throw EImageRead("the WebP file is cut short");
    if (status != VP8_STATUS_OK) throw EImageRead("damaged WebP file: its image cannot be decoded");
}

}  // namespace

std::unique_ptr<ImageReader> OpenWebp(ByteInput input, const ReadLimits& limits)
{
    return std::make_unique<WebpReader>(std::move(input), limits);
}
