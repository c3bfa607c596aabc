// HEIC and AVIF through libheif: the primary image, grids assembled and its transforms (irot,
// imir, clap) applied by the decoder, decoded whole from the file held in memory.
#include "base/Sizes.h"
#include "formats/ReaderParts.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The release function is part of the type, so each alias below fixes which libheif call frees its
// object. unique_ptr skips the call when it holds null.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* object) const { Free(object); }
};
template <class T, void (*Free)(T*)>
using HeifOwner = std::unique_ptr<T, Freer<T, Free>>;
using Context = HeifOwner<heif_context, heif_context_free>;
using Handle = HeifOwner<const heif_image_handle, heif_image_handle_release>;
using Image = HeifOwner<const heif_image, heif_image_release>;
using DecodingOptions = HeifOwner<heif_decoding_options, heif_decoding_options_free>;

// Turns a failed libheif result into EImageRead and returns quietly on success. The error code
// decides the opening words, `what` names the part being read: a failure while decoding reads
// "damaged HEIF file: its image: " and then libheif's message.
void Check(const char* format, heif_error error, const char* what)
{
    if (error.code == heif_error_Ok) return;
    const bool unsupported =
        error.code == heif_error_Unsupported_feature || error.code == heif_error_Unsupported_filetype;
    std::string words = error.message ? error.message : "libheif failed";
    // what() has to stay one line, so line breaks inside the message become spaces and those left
    // at its end are trimmed.
    std::replace(words.begin(), words.end(), '\n', ' ');
    while (!words.empty() && words.back() == ' ') words.pop_back();
    throw EImageRead(
        (unsupported ? std::string("unsupported ") + format + ": " : std::string("damaged ") + format + " file: ") +
        what + ": " + words);
}

class HeifReader : public WholeImageReader {
public:
    HeifReader(ByteInput input, const ReadLimits& limits, ImageFormat format);

private:
    void DecodeWhole(TColor32* pixels) override;
    void TakeMetadata();
    void TakeColours();

    // Members are destroyed in reverse order: the handle, then the context, then the bytes that
    // the context still points into. Moving bytes_ below context_ would free the data first.
    HeldBytes bytes_;  // libheif reads it in place
    Context context_{heif_context_alloc()};
    Handle handle_;
    // Bits per sample, at least 8; above 8 DecodeWhole asks for two-byte samples.
    int bits_ = 8;
};

// Reads the whole input and everything but the pixels, which wait for the first ReadRows. The
// frame and the decoder are checked before the metadata is copied, so an image that cannot be
// decoded fails at opening.
HeifReader::HeifReader(ByteInput input, const ReadLimits& limits, ImageFormat format) : bytes_(input.ReadAll())
{
    info_.format = format;
    info_.decodes_whole = true;
    info_.orientation = 1;
    if (!context_) throw EOutOfMemory("Out of memory");
    // libheif's own limit is on each side; the frame is checked against ours below.
    heif_context_set_maximum_image_size_limit(
        context_.get(), static_cast<int>(std::clamp<std::uint64_t>(limits.max_pixels, 1, INT32_MAX)));
    Check(FormatName(info_.format),
          heif_context_read_from_memory_without_copy(context_.get(), bytes_.data(), bytes_.size(), nullptr),
          "its boxes");
    heif_image_handle* handle = nullptr;
    Check(FormatName(info_.format), heif_context_get_primary_image_handle(context_.get(), &handle),
          "its primary image");
    // Ownership passes only once Check has succeeded; the plain pointer stays valid for the
    // queries below.
    handle_.reset(handle);
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    // A negative side becomes 0, which CheckFrame refuses as having no pixels; cast directly, it
    // would turn into a huge unsigned number.
    CheckFrame(FormatName(format), static_cast<std::uint64_t>(std::max(width, 0)),
               static_cast<std::uint64_t>(std::max(height, 0)), limits);
    info_.width = width;
    info_.height = height;
    info_.has_alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // A depth below 8, or a negative answer for an unknown one, is treated as 8.
    bits_ = std::max(8, heif_image_handle_get_luma_bits_per_pixel(handle));
    const heif_compression_format codec = format == ImageFormat::avif ? heif_compression_AV1 : heif_compression_HEVC;
    if (!heif_have_decoder_for_format(codec))
        throw EImageRead(std::string("unsupported ") + FormatName(format) + ": no " +
                         (format == ImageFormat::avif ? "AV1" : "HEVC") + " decoder in this build");
    TakeMetadata();
    TakeColours();
}

// Keeps the first usable EXIF item and the first XMP packet. An item that is too short or has a
// bad offset leaves its field empty, so a later one can still fill it.
void HeifReader::TakeMetadata()
{
    for (const char* type : {"Exif", "mime"}) {
        const int count = heif_image_handle_get_number_of_metadata_blocks(handle_.get(), type);
        std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
        heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), type, ids.data(), count);
        for (const heif_item_id id : ids) {
            const std::string_view content(heif_image_handle_get_metadata_content_type(handle_.get(), id));
            const bool exif = type == std::string_view("Exif");
            // "mime" items can hold any content, so only those of the XMP type are taken; the EXIF
            // test looks at the item type alone.
            if ((exif && !info_.exif.empty()) || (!exif && (content != "application/rdf+xml" || !info_.xmp.empty())))
                continue;
            std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle_.get(), id));
            Check(FormatName(info_.format), heif_image_handle_get_metadata(handle_.get(), id, block.data()),
                  "its metadata");
            if (!exif) {
                info_.xmp = std::move(block);
                continue;
            }
            // A HEIF EXIF item starts with the offset of the TIFF header after its first 4 bytes.
            if (block.size() < 4) continue;
            // Big-endian. With 00 00 00 06 followed by "Exif\0\0", the offset is 6 and the TIFF
            // header begins at byte 4 + 6 = 10; ExifWithHeader then puts the six header bytes
            // back. The first byte is widened before its shift because 24 places could push it
            // into an int's sign bit.
            const std::uint64_t offset =
                (std::uint64_t(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
            // The size is at least 4 here, so the subtraction cannot wrap, and the comparison
            // keeps subspan within the block.
            if (offset <= block.size() - 4)
                info_.exif = ExifWithHeader(std::span(block).subspan(4 + static_cast<std::size_t>(offset)));
        }
    }
}

// An ICC profile and nclx codes are looked for separately and both are kept when both are present;
// nothing here chooses between them.
void HeifReader::TakeColours()
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle_.get());
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        info_.icc.resize(heif_image_handle_get_raw_color_profile_size(handle_.get()));
        Check(FormatName(info_.format), heif_image_handle_get_raw_color_profile(handle_.get(), info_.icc.data()),
              "its colour profile");
    }
    // libheif may fill in the profile and still report an error (codes it does not know), so
    // it is freed either way.
    heif_color_profile_nclx* filled = nullptr;
    const heif_error nclx_error = heif_image_handle_get_nclx_color_profile(handle_.get(), &filled);
    const HeifOwner<heif_color_profile_nclx, heif_nclx_color_profile_free> nclx(filled);
    // Codes that came with an error are dropped, leaving colours.nclx unset rather than half
    // known.
    if (nclx_error.code == heif_error_Ok && nclx)
        info_.colours.nclx = ColourFacts::Nclx{nclx->color_primaries, nclx->transfer_characteristics,
                                               nclx->matrix_coefficients, nclx->full_range_flag != 0};
}

// Called by WholeImageReader::DecodeRows with room for width x height pixels. libheif converts to
// interleaved RGB, with alpha only if the image has it, and the loop narrows each sample to 8
// bits.
void HeifReader::DecodeWhole(TColor32* pixels)
{
    const bool wide = bits_ > 8;
    // The wide layouts are asked for in little-endian order, which is how to8 joins the two bytes
    // whatever the machine's own order.
    const heif_chroma chroma =
        wide ? (info_.has_alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (info_.has_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // The default options leave libheif's transforms on, and the orientation of 1 set in the
    // constructor relies on that.
    const DecodingOptions options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    Check(FormatName(info_.format),
          heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get()), "its image");
    const Image image(decoded);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The loop below takes its bounds from info_, so a smaller decoded image would be read past
    // its end.
    if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) != info_.width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != info_.height)
        throw EImageRead("damaged HEIF file: its image is not of the size it declares");
    const std::size_t channels = info_.has_alpha ? 4 : 3;
    // The largest sample value, 1023 for 10 bits.
    const std::uint32_t most = (1u << bits_) - 1;
    // Scales to 0..255 and rounds to the nearest by adding half the divisor. With 10 bits, 512
    // gives (512 * 255 + 511) / 1023 = 128 and 1023 gives 255. Even 16-bit samples stay within 32
    // bits.
    const auto to8 = [&](const std::uint8_t* s) -> std::uint32_t {
        return wide ? ((s[0] | s[1] << 8) * 255u + most / 2) / most : s[0];
    };
    const std::size_t sample_bytes = wide ? 2 : 1;
    for (std::int32_t y = 0; y < info_.height; ++y) {
        // Each row starts from the stride, since libheif may pad rows beyond their samples.
        const std::uint8_t* s = plane + sizes::offset(y, stride);
        TColor32* row = pixels + sizes::offset(y, info_.width);
        // One pixel is channels * sample_bytes long: 3 bytes for 8-bit RGB, 8 for wide RGBA.
        for (std::int32_t x = 0; x < info_.width; ++x, s += channels * sample_bytes)
            row[x] = Argb(to8(s), to8(s + sample_bytes), to8(s + 2 * sample_bytes),
                          info_.has_alpha ? to8(s + 3 * sample_bytes) : 255);
    }
}

}  // namespace

// The input is moved on and used up by the constructor, so later row requests read nothing more
// from the file.
std::unique_ptr<ImageReader> OpenHeif(ByteInput input, const ReadLimits& limits, ImageFormat format)
{
    return std::make_unique<HeifReader>(std::move(input), limits, format);
}
