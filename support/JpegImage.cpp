/*
 * Decodes and encodes JPEG data in memory through libjpeg. A TJPEGImage holds either a compressed
 * file or a picture: DrawTo and DecodeBands both go through Draw, which decodes the one or copies
 * the other in bands of 16 rows, while SaveToMemory returns the file's bytes or sends the picture
 * through JPEGEncoder. The encoder fills a growing buffer or passes full buffers to a sink.
 * libjpeg errors jump back to Guarded and leave as EJPEG, so calls that can fail run inside its
 * steps.
 */
#include "JpegImage.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <type_traits>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it uses its types.
#include <jerror.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's colour space extensions are needed: pixels are decoded and encoded in TColor32 order"
#endif

EJPEG::EJPEG(int code) : Exception("Erreur JPEG #" + std::to_string(code)), code_(code) {}

ENothingToSave::ENothingToSave() : Exception("There is no picture to save") {}

namespace {

// Copied into each TJPEGImage when it is made, so SetLowColourScreen changes only images created
// afterwards.
TJPEGDefaults defaults;

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// setjmp in Guarded. Warnings and traces are dropped, so data that libjpeg can work around
// (corrupt or cut short) decodes without a report.
struct ErrorManager {
    // Must stay the first member: libjpeg passes back a pointer to pub, which JumpOnError casts to
    // the whole ErrorManager to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

void InitErrors(ErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JumpOnError;
    manager.pub.emit_message = DropMessage;
    manager.pub.output_message = DropOutput;
}

// Runs libjpeg calls that may jump out; false when one failed (its code is in msg_code). The
// step may hold nothing that needs destroying, since the jump skips destructors.
template <class Step>
bool Guarded(ErrorManager& manager, const Step& step)
{
    // Catches a step that captures, say, a vector by value. Locals declared inside a step aren't
    // seen by this test and must be kept trivial by hand.
    static_assert(std::is_trivially_destructible_v<Step>);
    // setjmp returns 0 when the jump point is set and 1 after an error. The point is valid only
    // while Guarded runs, so a libjpeg call that can fail must not be made outside a step.
    if (setjmp(manager.jump) != 0) return false;
    step();
    return true;
}

template <class Step>
void Call(ErrorManager& manager, const Step& step)
{
    if (!Guarded(manager, step)) throw EJPEG(manager.pub.msg_code);
}

// The in-memory source. At the end of the data it hands libjpeg an end-of-image marker with a
// warning, as libjpeg's file source does, so a file that stops early reads as if it ended there.
const JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

// Can be called again once the marker has been used up. TRUE tells libjpeg that data is there, so
// decoding carries on and doesn't suspend.
boolean FillInput(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = end_of_image;
    info->src->bytes_in_buffer = sizeof end_of_image;
    return TRUE;
}

// A skip may reach past the data. With 3 bytes left and 5 to skip, the loop takes 3, FillInput
// supplies 2 marker bytes and those are skipped too; the next read then calls FillInput again.
void SkipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        FillInput(info);
    }
    if (count <= 0) return;
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Owns one libjpeg decoder. The data isn't copied, so it must outlive this object, and copying is
// barred because info_ points into errors_ and source_. The calls go in the order ReadHeader,
// changes to info(), Start, ReadRows, Finish.
class Decompressor {
public:
    explicit Decompressor(std::span<const std::uint8_t> data)
    {
        InitErrors(errors_);
        info_.err = &errors_.pub;
        // A constructor that throws doesn't run the destructor, so the failed decoder is destroyed
        // by hand here.
        if (!Guarded(errors_, [this] { jpeg_create_decompress(&info_); })) {
            jpeg_destroy_decompress(&info_);
            throw EJPEG(errors_.pub.msg_code);
        }
        source_.next_input_byte = data.data();
        source_.bytes_in_buffer = data.size();
        source_.init_source = InitSource;
        source_.fill_input_buffer = FillInput;
        source_.skip_input_data = SkipInput;
        source_.resync_to_restart = jpeg_resync_to_restart;
        source_.term_source = TermSource;
        info_.src = &source_;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& info() { return info_; }

    void ReadHeader()
    {
        Call(errors_, [this] { jpeg_read_header(&info_, TRUE); });
    }
    void Start()
    {
        Call(errors_, [this] { jpeg_start_decompress(&info_); });
    }
    JDIMENSION ReadRows(JSAMPARRAY rows, JDIMENSION count)
    {
        JDIMENSION got = 0;
        Call(errors_, [&] { got = jpeg_read_scanlines(&info_, rows, count); });
        return got;
    }
    void Finish()
    {
        Call(errors_, [this] { jpeg_finish_decompress(&info_); });
    }

private:
    jpeg_decompress_struct info_{};
    ErrorManager errors_{};
    jpeg_source_mgr source_{};
};

// How libjpeg's output rows become TColor32 rows.
class RowConverter {
public:
    // Must be built after Start: the colour map and the number of colours in it are known only
    // then.
    explicit RowConverter(const jpeg_decompress_struct& info)
    {
        if (info.quantize_colors) {
            kind_ = Kind::indexed;
            for (int i = 0; i < info.actual_number_of_colors; ++i) {
                const bool grey = info.out_color_components == 1;
                const int red = info.colormap[0][i];
                palette_[static_cast<std::size_t>(i)] =
                    grey ? MakeGrey32(red, 255)
                         : 0xFF000000u | (TColor32(red) << 16) | (TColor32(info.colormap[1][i]) << 8) |
                               TColor32(info.colormap[2][i]);
            }
        } else if (info.out_color_space == JCS_CMYK) {
            // Print software that writes an Adobe marker stores the inks inverted (255 = none).
            kind_ = info.saw_Adobe_marker ? Kind::inverted_cmyk : Kind::cmyk;
        }
    }

    // When true, libjpeg writes straight into the target. Convert must not be called then, as it
    // would take the pixels for inks.
    bool Direct() const { return kind_ == Kind::direct; }

    void Convert(const JSAMPLE* in, TColor32* out, std::int32_t width) const
    {
        if (kind_ == Kind::indexed) {
            for (std::int32_t x = 0; x < width; ++x) out[x] = palette_[in[x]];
            return;
        }
        const bool inverted = kind_ == Kind::inverted_cmyk;
        for (std::int32_t x = 0; x < width; ++x, in += 4) {
            const auto ink = [&](int i) { return inverted ? 255 - in[i] : int{in[i]}; };
            // Scales what the ink leaves by what black leaves; the 127 rounds to the nearest
            // value. Cyan 55 and black 55 give (200 * 200 + 127) / 255 = 157, where plain division
            // would give 156.
            const auto channel = [&](int i) { return TColor32((255 - ink(i)) * (255 - ink(3)) + 127) / 255u; };
            out[x] = 0xFF000000u | (channel(0) << 16) | (channel(1) << 8) | channel(2);
        }
    }

private:
    enum class Kind { direct, indexed, cmyk, inverted_cmyk };
    Kind kind_ = Kind::direct;
    std::array<TColor32, 256> palette_{};
};

// Bands small enough to stay in cache while rows_ready works on them.
constexpr std::int32_t band = 16;

using RowAt = std::function<TColor32*(std::int32_t y)>;

void Decode(std::span<const std::uint8_t> data, bool low_colour, std::int32_t width, std::int32_t height,
            const RowAt& row_at, const RowsReady& rows_ready)
{
    Decompressor jpeg(data);
    jpeg.ReadHeader();
    jpeg_decompress_struct& info = jpeg.info();
    // jpeg_read_header has just set its own defaults and Start acts on the choices, so these lines
    // belong between the two.
    info.scale_num = 1;
    info.scale_denom = 1;
    info.do_block_smoothing = TRUE;
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    info.dither_mode = JDITHER_FS;
    info.two_pass_quantize = TRUE;
    info.buffered_image = FALSE;
    // out_color_space is still libjpeg's own choice from the header. Grey files always go through
    // a palette of at most 236 colours, RGB ones only with low_colour; CMYK is left alone for
    // RowConverter.
    if (info.out_color_space == JCS_GRAYSCALE || (low_colour && info.out_color_space == JCS_RGB)) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = 236;
    } else if (info.out_color_space != JCS_CMYK) {
        // Rows land in the target as they are: B, G, R, alpha 255 is TColor32 in memory. Other
        // component counts have no conversion to it, and libjpeg says so.
        info.out_color_space = JCS_EXT_BGRA;
    }
    jpeg.Start();

    const RowConverter converter(info);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(info.output_components);
    std::vector<JSAMPLE> scratch(converter.Direct() ? 0 : row_bytes * band);
    std::array<JSAMPROW, band> rows{};
    for (std::int32_t first = 0; first < height; first += band) {
        const std::int32_t end = std::min(first + band, height);
        for (std::int32_t y = first; y < end; ++y) {
            rows[static_cast<std::size_t>(y - first)] =
                converter.Direct() ? reinterpret_cast<JSAMPROW>(row_at(y))
                                   : scratch.data() + row_bytes * static_cast<std::size_t>(y - first);
        }
        // libjpeg may return fewer rows than asked for. In the band 16 to 32 with 20 rows of the
        // image read, done is 4, so the next call gets the pointers from the fifth on and asks for
        // 12.
        while (info.output_scanline < static_cast<JDIMENSION>(end)) {
            const JDIMENSION done = info.output_scanline - static_cast<JDIMENSION>(first);
            if (jpeg.ReadRows(rows.data() + done, static_cast<JDIMENSION>(end) - info.output_scanline) == 0) break;
        }
        if (!converter.Direct()) {
            for (std::int32_t y = first; y < end; ++y)
                converter.Convert(rows[static_cast<std::size_t>(y - first)], row_at(y), width);
        }
        // Reported after conversion, so the callee sees finished pixels. A height of 40 gives the
        // bands 0-16, 16-32 and a short 32-40.
        if (rows_ready) rows_ready(first, end);
    }
    // libjpeg raises an error here if rows are still unread, so this follows the last band.
    jpeg.Finish();
}

}  // namespace

const TJPEGDefaults& JPEGDefaults() { return defaults; }

void SetLowColourScreen(bool low_colour) { defaults.low_colour_screen = low_colour; }

// ---------------------------------------------------------------------------------------------

namespace {

// The destination: a memory buffer that grows to hold the whole stream, or, with a sink, one
// that is handed to the sink whenever it is full. A failed allocation or a sink's exception
// becomes a libjpeg error once it has been dealt with, so that the jump skips no destructor;
// the sink's exception is raised again after the jump.
struct Destination {
    jpeg_destination_mgr pub{};
    std::vector<std::uint8_t> output;
    ByteSink sink;
    std::exception_ptr failure;

    bool Grow(std::size_t size) noexcept
    {
        try {
            output.resize(size);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // An exception must not travel through libjpeg's C frames, so it is kept in failure for
    // State::Call to raise.
    bool Pass(std::size_t size) noexcept
    {
        try {
            sink({output.data(), size});
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }
};

Destination& DestinationOf(j_compress_ptr info) { return *static_cast<Destination*>(info->client_data); }

void InitDestination(j_compress_ptr info)
{
    Destination& destination = DestinationOf(info);
    // With a sink the buffer keeps this size, 262144 bytes, and is reused; without one it starts
    // at 65536 and doubles.
    if (!destination.Grow(std::size_t{1} << (destination.sink ? 18 : 16))) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    info->dest->next_output_byte = destination.output.data();
    info->dest->free_in_buffer = destination.output.size();
}

boolean EmptyOutput(j_compress_ptr info)
{
    Destination& destination = DestinationOf(info);
    const std::size_t used = destination.output.size();
    if (destination.sink) {
        if (!destination.Pass(used)) ERREXIT(info, JERR_FILE_WRITE);
        info->dest->next_output_byte = destination.output.data();
        info->dest->free_in_buffer = used;
        return TRUE;
    }
    // A full 65536 bytes become 131072, with writing resumed at offset 65536. The pointer is taken
    // afresh because resize may move the storage.
    if (!destination.Grow(used * 2)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    info->dest->next_output_byte = destination.output.data() + used;
    info->dest->free_in_buffer = destination.output.size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    Destination& destination = DestinationOf(info);
    const std::size_t used = destination.output.size() - info->dest->free_in_buffer;
    if (destination.sink) {
        if (!destination.Pass(used)) ERREXIT(info, JERR_FILE_WRITE);
        // The bytes are already handed over; emptied so that Finish returns nothing when there is
        // a sink.
        destination.output.clear();
        return;
    }
    destination.output.resize(used);
}

}  // namespace

// libjpeg keeps pointers to errors and destination, so this object must stay at one address;
// JPEGEncoder holds it by unique_ptr and copying is barred.
struct JPEGEncoder::State {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    Destination destination;
    std::int32_t width = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { jpeg_destroy_compress(&info); }

    template <class Step>
    void Call(const Step& step)
    {
        if (Guarded(errors, step)) return;
        if (destination.failure) std::rethrow_exception(destination.failure);
        throw EJPEG(errors.pub.msg_code);
    }
};

JPEGEncoder::JPEGEncoder(std::int32_t width, std::int32_t height, int quality, ByteSink sink)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    InitErrors(state.errors);
    state.info.err = &state.errors.pub;
    state.Call([&state] { jpeg_create_compress(&state.info); });
    state.info.client_data = &state.destination;
    state.destination.sink = std::move(sink);
    state.destination.pub.init_destination = InitDestination;
    state.destination.pub.empty_output_buffer = EmptyOutput;
    state.destination.pub.term_destination = TermDestination;
    state.info.dest = &state.destination.pub;
    state.width = width;

    // A negative size becomes 0, which libjpeg refuses as an empty image when compression starts;
    // cast directly it would be a huge unsigned number.
    state.info.image_width = static_cast<JDIMENSION>(std::max(width, 0));
    state.info.image_height = static_cast<JDIMENSION>(std::max(height, 0));
    // The alpha byte of each pixel is skipped; red, green and blue go in exactly.
    state.info.input_components = 4;
    state.info.in_color_space = JCS_EXT_BGRX;
    state.Call([&state, quality] {
        // Needs in_color_space already set, and resets the quality and the DCT method, so those
        // follow it.
        jpeg_set_defaults(&state.info);
        jpeg_set_quality(&state.info, quality, TRUE);
        state.info.dct_method = JDCT_FLOAT;
        jpeg_start_compress(&state.info, TRUE);
    });
}

JPEGEncoder::~JPEGEncoder() = default;

// rows holds count rows of width pixels each, packed without padding. They go in pieces of up to
// 16, normally 40 rows as 16, 16 and 8, and each step advances by what libjpeg took.
void JPEGEncoder::WriteRows(const TColor32* rows, std::int32_t count)
{
    State& state = *state_;
    const std::size_t stride = static_cast<std::size_t>(state.width);
    std::array<JSAMPROW, 16> pointers{};
    while (count > 0) {
        const std::int32_t piece = std::min<std::int32_t>(count, pointers.size());
        for (std::int32_t i = 0; i < piece; ++i) {
            // libjpeg reads input rows only; its interface just lacks the const.
            pointers[static_cast<std::size_t>(i)] =
                reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(rows + stride * static_cast<std::size_t>(i)));
        }
        JDIMENSION written = 0;
        state.Call([&] { written = jpeg_write_scanlines(&state.info, pointers.data(), piece); });
        if (written == 0) throw EJPEG(JWRN_TOO_MUCH_DATA);  // more rows than the image has
        rows += stride * written;
        count -= static_cast<std::int32_t>(written);
    }
}

// To be called once, after the last row: libjpeg raises an error when rows are missing. The buffer
// is moved out, not copied.
std::vector<std::uint8_t> JPEGEncoder::Finish()
{
    State& state = *state_;
    state.Call([&state] { jpeg_finish_compress(&state.info); });
    return std::move(state.destination.output);
}

// ---------------------------------------------------------------------------------------------

struct TJPEGImage::State {
    TJPEGDefaults settings = JPEGDefaults();
    std::vector<std::uint8_t> data;  // the compressed file, as loaded
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool has_picture = false;  // filled for writing from a picture
    TBitmap32 picture;
};

TJPEGImage::TJPEGImage() : state_(std::make_unique<State>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::filesystem::path& path) { LoadFromMemory(ReadWholeFile(path)); }

// The header is read into locals before state_ is touched, so a file whose header fails leaves the
// earlier content as it was. Empty data isn't an error here: it gives an image of 0 x 0.
void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!data.empty()) {
        Decompressor jpeg(data);
        jpeg.ReadHeader();
        // At most 65500 by libjpeg's own limit.
        width = static_cast<std::int32_t>(jpeg.info().image_width);
        height = static_cast<std::int32_t>(jpeg.info().image_height);
    }
    state_->data = std::move(data);
    state_->width = width;
    state_->height = height;
    state_->has_picture = false;
    state_->picture.SetSize(0, 0);
}

std::int32_t TJPEGImage::Width() const { return state_->width; }

std::int32_t TJPEGImage::Height() const { return state_->height; }

void TJPEGImage::DrawTo(TBitmap32& target, const RowsReady& rows_ready)
{
    target.SetSize(state_->width, state_->height);
    if (target.Empty()) return;
    Draw([&target](std::int32_t y) { return target.ScanLine(y); }, rows_ready);
}

// One buffer of 16 rows serves all bands, so band_ready must use the pixels before it returns.
// Bands start at multiples of 16, which makes y % band the row's slot: row 35 is written to slot
// 3.
void TJPEGImage::DecodeBands(const BandReady& band_ready)
{
    const std::int32_t width = state_->width, height = state_->height;
    if (width <= 0 || height <= 0) return;
    std::vector<TColor32> rows(static_cast<std::size_t>(width) * band);
    Draw([&](std::int32_t y) { return rows.data() + static_cast<std::size_t>(y % band) * static_cast<std::size_t>(width); },
         [&](std::int32_t first, std::int32_t end) { band_ready(first, end - first, rows.data()); });
}

// Loaded data is decoded afresh at each call. An assigned picture is copied in the same bands, so
// callers see one pattern of calls for both.
void TJPEGImage::Draw(const RowAt& row_at, const RowsReady& rows_ready)
{
    if (!state_->has_picture) {
        Decode(state_->data, state_->settings.low_colour_screen, state_->width, state_->height, row_at, rows_ready);
        return;
    }
    const TBitmap32& picture = state_->picture;
    for (std::int32_t first = 0; first < picture.Height(); first += band) {
        const std::int32_t end = std::min(first + band, picture.Height());
        for (std::int32_t y = first; y < end; ++y) {
            const TColor32* in = picture.ScanLine(y);
            TColor32* out = row_at(y);
            // Forces alpha to 255, as decoded pixels have it: 0x00102030 becomes 0xFF102030.
            for (std::int32_t x = 0; x < picture.Width(); ++x) out[x] = in[x] | 0xFF000000u;
        }
        if (rows_ready) rows_ready(first, end);
    }
}

void TJPEGImage::Assign(const TBitmap32* picture)
{
    state_->picture.Assign(picture);
    state_->has_picture = true;
    state_->data.clear();
    state_->data.shrink_to_fit();
    state_->width = state_->picture.Width();
    state_->height = state_->picture.Height();
}

// A loaded file comes back byte for byte, without another lossy round; only an assigned picture is
// encoded, at the quality copied when the image was made.
std::vector<std::uint8_t> TJPEGImage::SaveToMemory()
{
    if (state_->has_picture) {
        const TBitmap32& picture = state_->picture;
        if (picture.Empty()) throw ENothingToSave();
        JPEGEncoder encoder(picture.Width(), picture.Height(), state_->settings.compression_quality);
        encoder.WriteRows(picture.Bits(), picture.Height());
        return encoder.Finish();
    }
    if (state_->data.empty()) throw ENothingToSave();
    return state_->data;
}

// Encoding finishes before the file is touched, so a failure there leaves the target alone.
void TJPEGImage::SaveToFile(const std::filesystem::path& path) { WriteFileSafely(path, SaveToMemory()); }
