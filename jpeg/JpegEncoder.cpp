#include "jpeg/JpegEncoder.h"

#include "base/Sizes.h"
#include "jpeg/JpegErrorFrame.h"

#include <algorithm>
#include <array>
#include <exception>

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

Destination& DestinationOf(j_compress_ptr info)
{
    return *static_cast<Destination*>(info->client_data);
}

void InitDestination(j_compress_ptr info)
{
    Destination& destination = DestinationOf(info);
    // In memory, a small picture starts from about a quarter of a byte a pixel, which it seldom outgrows.
    const std::uint64_t pixels = std::uint64_t{info->image_width} * info->image_height;
    const std::size_t start = destination.sink
                                  ? std::size_t{1} << 18
                                  : static_cast<std::size_t>(std::clamp<std::uint64_t>(pixels / 4, 4096, 65536));
    if (!destination.Grow(start)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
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
    // Doubling must not wrap: in a 32-bit process it would shrink the buffer under the writer.
    if (used > sizes::addressable / 2 || !destination.Grow(used * 2)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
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
        destination.output.clear();
        return;
    }
    destination.output.resize(used);
}

}  // namespace

struct JPEGEncoder::State {
    jpeg_compress_struct info{};
    jpeg_frame::ErrorManager errors{};
    Destination destination;
    std::int32_t width = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { jpeg_destroy_compress(&info); }

    template <class Step>
    void Call(const Step& step)
    {
        if (jpeg_frame::Guarded(errors, step)) return;
        if (destination.failure) std::rethrow_exception(destination.failure);
        throw jpeg_frame::Failure(errors);
    }
};

JPEGEncoder::JPEGEncoder(std::int32_t width, std::int32_t height, int quality, ByteSink sink)
    : JPEGEncoder(width, height, JpegEncoding{quality, 420, {}}, std::move(sink))
{
}

JPEGEncoder::JPEGEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    jpeg_frame::InitErrors(state.errors);
    state.info.err = &state.errors.pub;
    state.Call([&state] { jpeg_create_compress(&state.info); });
    state.info.client_data = &state.destination;
    state.destination.sink = std::move(sink);
    state.destination.pub.init_destination = InitDestination;
    state.destination.pub.empty_output_buffer = EmptyOutput;
    state.destination.pub.term_destination = TermDestination;
    state.info.dest = &state.destination.pub;
    state.width = width;

    state.info.image_width = static_cast<JDIMENSION>(std::max(width, 0));
    state.info.image_height = static_cast<JDIMENSION>(std::max(height, 0));
    // The alpha byte of each pixel is skipped; red, green and blue go in exactly.
    state.info.input_components = 4;
    state.info.in_color_space = JCS_EXT_BGRX;
    state.Call([&state, &encoding] {
        jpeg_set_defaults(&state.info);
        jpeg_set_quality(&state.info, encoding.quality, TRUE);
        state.info.dct_method = JDCT_FLOAT;
        const LumaSampling luma = LumaSamplingOf(encoding.sampling);
        state.info.comp_info[0].h_samp_factor = luma.horizontal;
        state.info.comp_info[0].v_samp_factor = luma.vertical;
        jpeg_start_compress(&state.info, TRUE);  // writes SOI and the JFIF marker
        for (const JpegMarker& marker : encoding.markers) {
            jpeg_write_marker(&state.info, marker.code, marker.data.data(),
                              static_cast<unsigned int>(marker.data.size()));
        }
    });
}

JPEGEncoder::~JPEGEncoder() = default;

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
        state.Call(
            [&] { written = jpeg_write_scanlines(&state.info, pointers.data(), static_cast<JDIMENSION>(piece)); });
        if (written == 0) {  // more rows than the image has
            state.errors.pub.msg_code = JWRN_TOO_MUCH_DATA;
            throw jpeg_frame::Failure(state.errors);
        }
        rows += stride * written;
        count -= static_cast<std::int32_t>(written);
    }
}

std::vector<std::uint8_t> JPEGEncoder::Finish()
{
    State& state = *state_;
    state.Call([&state] { jpeg_finish_compress(&state.info); });
    return std::move(state.destination.output);
}

std::vector<std::uint8_t> JPEGEncoder::Headers(std::int32_t width, std::int32_t height, const JpegEncoding& encoding)
{
    JPEGEncoder encoder(width, height, encoding);
    State& state = *encoder.state_;
    // The frame and scan headers go out with the first call for rows, even for none.
    std::array<JSAMPROW, 1> none{};
    state.Call([&state, &none] { jpeg_write_scanlines(&state.info, none.data(), 0); });
    std::vector<std::uint8_t>& output = state.destination.output;
    output.resize(output.size() - state.info.dest->free_in_buffer);
    return std::move(output);
}
