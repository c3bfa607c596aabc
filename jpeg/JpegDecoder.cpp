#include "jpeg/JpegDecoder.h"

#include "base/Sizes.h"
#include "jpeg/JpegErrorFrame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using jpeg_frame::Call;

static_assert(EJPEG::not_a_jpeg == JERR_NO_SOI);
using jpeg_frame::ErrorManager;

namespace {

// The failure for Call to raise after the jump, made here so that nothing is left to destroy
// when libjpeg jumps.
void KeepScanLimitFailure(ErrorManager& errors)
{
    const std::string message = "The JPEG file has more than " + std::to_string(max_jpeg_scans) + " scans";
    errors.failure = std::make_exception_ptr(EJPEG(EJPEG::Own{}, EJPEG::too_many_scans, message));
}

// libjpeg works through every scan of a progressive file in turn, so time grows without bound
// with their number. The progress monitor runs between the steps of each scan and stops the
// decoding once the scan number passes the limit.
void CountScans(j_common_ptr info)
{
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= max_jpeg_scans) return;
    KeepScanLimitFailure(*reinterpret_cast<ErrorManager*>(info->err));
    ERREXIT(info, JERR_NOTIMPL);
}

// The source: bytes in memory, or a file read piece by piece as libjpeg asks for them. At the
// end of the data it hands libjpeg an end-of-image marker with a warning, as libjpeg's file
// source does, so a file that stops early reads as if it ended there.
const JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

struct Source {
    jpeg_source_mgr pub{};
    FileReader* file = nullptr;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> first_bytes;  // for the error about data that is no JPEG stream
    std::vector<std::uint8_t> read;         // what was read from the file, while no more than keep_read
    std::size_t keep_read = 0;

    void KeepRead(std::span<const std::uint8_t> piece)
    {
        if (keep_read == 0) return;
        if (read.size() + piece.size() > keep_read) {
            keep_read = 0;
            read = {};
            return;
        }
        read.insert(read.end(), piece.begin(), piece.end());
    }

    void KeepFirstBytes(std::span<const std::uint8_t> piece)
    {
        const std::size_t wanted = EJPEG::first_bytes_kept - first_bytes.size();
        first_bytes.insert(first_bytes.end(), piece.begin(),
                           piece.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, piece.size())));
    }
};

void InitSource(j_decompress_ptr) {}

// Runs a step of a callback that libjpeg calls; a failure waits in `errors` for Call to raise it
// after the jump.
template <typename Step>
bool Hold(ErrorManager& errors, const Step& step) noexcept
{
    try {
        step();
        return true;
    } catch (...) {
        errors.failure = std::current_exception();
        return false;
    }
}

// The next piece of the file.
bool ReadPiece(Source& source, ErrorManager& errors, std::size_t& got) noexcept
{
    return Hold(errors, [&] { got = source.file->Read(source.buffer); });
}

boolean FillInput(j_decompress_ptr info)
{
    auto& source = *reinterpret_cast<Source*>(info->src);
    if (source.file) {
        std::size_t got = 0;
        if (!ReadPiece(source, *reinterpret_cast<ErrorManager*>(info->err), got)) ERREXIT(info, JERR_FILE_READ);
        if (got > 0) {
            source.KeepFirstBytes(std::span(source.buffer).first(got));
            source.KeepRead(std::span(source.buffer).first(got));
            source.pub.next_input_byte = source.buffer.data();
            source.pub.bytes_in_buffer = got;
            return TRUE;
        }
    }
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = end_of_image;
    info->src->bytes_in_buffer = sizeof end_of_image;
    return TRUE;
}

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

// The metadata markers that a decoder keeps, and the bytes of them that it passed so far.
struct MetadataMarkers {
    MetadataToKeep keep = MetadataToKeep::none;
    std::vector<JpegMarker> kept;
    std::uint64_t bytes = 0;
    JpegMarker reading;  // held here, not on the stack, so that a jump out of a read leaks nothing
};

// The next byte from the source, which never suspends.
std::uint8_t NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0) source.fill_input_buffer(info);
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

void KeepMetadataLimitFailure(ErrorManager& errors)
{
    const std::string message =
        "The JPEG file holds more than " + std::to_string(max_metadata_bytes >> 20) + " MB of metadata markers";
    errors.failure = std::make_exception_ptr(EJPEG(EJPEG::Own{}, EJPEG::too_much_metadata, message));
}

// Reads an APPn marker or a comment in libjpeg's place: counts it against the limit, and keeps
// it as asked or passes over it.
boolean ReadMetadataMarker(j_decompress_ptr info)
{
    auto& markers = *static_cast<MetadataMarkers*>(info->client_data);
    auto& errors = *reinterpret_cast<ErrorManager*>(info->err);
    const unsigned high = NextByte(info);
    const unsigned length = high << 8 | NextByte(info);
    if (length < 2) ERREXIT(info, JERR_BAD_LENGTH);
    markers.bytes += length + 2;
    if (markers.bytes > max_metadata_bytes) {
        KeepMetadataLimitFailure(errors);
        ERREXIT(info, JERR_NOTIMPL);
    }
    const unsigned data_length = length - 2;
    const int code = info->unread_marker;
    if (markers.keep == MetadataToKeep::none || (code != JPEG_APP0 + 1 && code != JPEG_APP0 + 2)) {
        info->src->skip_input_data(info, static_cast<long>(data_length));
        return TRUE;
    }
    JpegMarker& marker = markers.reading;
    marker.code = static_cast<std::uint8_t>(code);
    if (!Hold(errors, [&] { marker.data.resize(data_length); })) ERREXIT(info, JERR_OUT_OF_MEMORY);
    for (std::uint8_t& byte : marker.data) byte = NextByte(info);
    if (!Keeps(markers.keep, marker, markers.kept)) return TRUE;
    if (!Hold(errors, [&] { markers.kept.push_back(marker); })) ERREXIT(info, JERR_OUT_OF_MEMORY);
    return TRUE;
}

// Where metadata is kept, every marker that may hold it is read by ReadMetadataMarker; the JFIF
// and Adobe markers stay libjpeg's, which reads what it needs of them.
void ReadMetadataMarkers(jpeg_decompress_struct& info)
{
    for (int code = JPEG_APP0 + 1; code <= JPEG_APP0 + 15; ++code)
        if (code != JPEG_APP0 + 14) jpeg_set_marker_processor(&info, code, ReadMetadataMarker);
    jpeg_set_marker_processor(&info, JPEG_COM, ReadMetadataMarker);
}

// How libjpeg's output rows become TColor32 rows.
class RowConverter {
public:
    explicit RowConverter(const jpeg_decompress_struct& info)
    {
        if (info.quantize_colors) {
            kind_ = Kind::indexed;
            for (int i = 0; i < info.actual_number_of_colors; ++i) {
                const bool grey = info.out_color_components == 1;
                const int red = info.colormap[0][i];
                palette_[static_cast<std::size_t>(i)] = grey ? MakeGrey32(red, 255)
                                                             : 0xFF000000u | (TColor32(red) << 16) |
                                                                   (TColor32(info.colormap[1][i]) << 8) |
                                                                   TColor32(info.colormap[2][i]);
            }
        } else if (info.out_color_space == JCS_CMYK) {
            // Print software that writes an Adobe marker stores the inks inverted (255 = none).
            kind_ = info.saw_Adobe_marker ? Kind::inverted_cmyk : Kind::cmyk;
        }
    }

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
            const auto channel = [&](int i) { return TColor32((255 - ink(i)) * (255 - ink(3)) + 127) / 255u; };
            out[x] = 0xFF000000u | (channel(0) << 16) | (channel(1) << 8) | channel(2);
        }
    }

private:
    enum class Kind { direct, indexed, cmyk, inverted_cmyk };
    Kind kind_ = Kind::direct;
    std::array<TColor32, 256> palette_{};
};

}  // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    Source source;
    MetadataMarkers metadata;
    JpegFrame frame;
    std::unique_ptr<RowConverter> converter;  // once started
    std::vector<JSAMPLE> scratch;             // rows that need converting
    std::vector<JSAMPROW> rows;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { jpeg_destroy_decompress(&info); }
};

JpegDecoder::JpegDecoder(std::span<const std::uint8_t> data, FileReader* file, MetadataToKeep keep,
                         std::size_t keep_read)
    : state_(std::make_unique<State>())
{
    Source& source = state_->source;
    if (file) {
        file->Rewind();
        source.file = file;
        source.buffer.resize(std::size_t{1} << 16);
        source.keep_read = keep_read;
    } else {
        source.pub.next_input_byte = data.data();
        source.pub.bytes_in_buffer = data.size();
        source.KeepFirstBytes(data);
    }
    ReadHeader(keep);
}

JpegDecoder::JpegDecoder(std::vector<std::uint8_t> head, FileReader& rest) : state_(std::make_unique<State>())
{
    Source& source = state_->source;
    source.file = &rest;
    source.KeepFirstBytes(head);
    const std::size_t head_bytes = head.size();
    source.buffer = std::move(head);
    source.buffer.resize(std::max(head_bytes, std::size_t{1} << 16));
    source.pub.next_input_byte = source.buffer.data();
    source.pub.bytes_in_buffer = head_bytes;
    ReadHeader(MetadataToKeep::none);
}

void JpegDecoder::ReadHeader(MetadataToKeep keep)
{
    State& state = *state_;
    jpeg_frame::InitErrors(state.errors);
    state.info.err = &state.errors.pub;
    Call(state.errors, [&state] { jpeg_create_decompress(&state.info); });
    state.progress.progress_monitor = CountScans;
    state.info.progress = &state.progress;
    jpeg_source_mgr& source = state.source.pub;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    state.info.src = &source;
    try {
        state.metadata.keep = keep;
        state.info.client_data = &state.metadata;
        Call(state.errors, [&state, keep] {
            if (keep != MetadataToKeep::none) ReadMetadataMarkers(state.info);
            jpeg_read_header(&state.info, TRUE);
        });
    } catch (EJPEG& error) {
        if (error.Code() == EJPEG::not_a_jpeg) error.SetFirstBytes(state.source.first_bytes);
        throw;
    }
    const jpeg_decompress_struct& info = state.info;
    JpegFrame& frame = state.frame;
    frame.width = static_cast<std::int32_t>(info.image_width);
    frame.height = static_cast<std::int32_t>(info.image_height);
    frame.buffers_whole_image = info.progressive_mode || info.comps_in_scan < info.num_components;
    frame.colour_space = info.jpeg_color_space;
    frame.restart_interval = static_cast<int>(info.restart_interval);
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        frame.components.push_back({component.component_id, component.h_samp_factor, component.v_samp_factor});
    }
}

JpegDecoder::~JpegDecoder() = default;

const JpegFrame& JpegDecoder::Frame() const
{
    return state_->frame;
}

std::vector<JpegMarker> JpegDecoder::TakeMetadata()
{
    return std::exchange(state_->metadata.kept, {});
}

std::vector<std::uint8_t> JpegDecoder::TakeRead()
{
    state_->source.keep_read = 0;
    return std::exchange(state_->source.read, {});
}

void JpegDecoder::Start(bool low_colour)
{
    jpeg_decompress_struct& info = state_->info;
    info.scale_num = 1;
    info.scale_denom = 1;
    info.do_block_smoothing = TRUE;
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    info.dither_mode = JDITHER_FS;
    info.two_pass_quantize = TRUE;
    info.buffered_image = FALSE;
    if (info.out_color_space == JCS_GRAYSCALE || (low_colour && info.out_color_space == JCS_RGB)) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = 236;
    } else if (info.out_color_space != JCS_CMYK) {
        // Rows land in the target as they are: B, G, R, alpha 255 is TColor32 in memory. Other
        // component counts have no conversion to it, and libjpeg says so.
        info.out_color_space = JCS_EXT_BGRA;
    }
    Call(state_->errors, [&info] { jpeg_start_decompress(&info); });
    state_->converter = std::make_unique<RowConverter>(info);
}

void JpegDecoder::ReadRows(std::int32_t first, std::int32_t end, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    State& state = *state_;
    jpeg_decompress_struct& info = state.info;
    const RowConverter& converter = *state.converter;
    const auto count = static_cast<std::size_t>(end - first);
    const std::size_t row_bytes = sizes::product(info.output_width, static_cast<std::uint64_t>(info.output_components));
    if (state.rows.size() < count) state.rows.resize(count);
    if (!converter.Direct()) {
        const std::size_t scratch_bytes = sizes::product(row_bytes, count);
        if (state.scratch.size() < scratch_bytes) state.scratch.resize(scratch_bytes);
    }
    for (std::int32_t y = first; y < end; ++y) {
        const auto i = static_cast<std::size_t>(y - first);
        state.rows[i] =
            converter.Direct() ? reinterpret_cast<JSAMPROW>(row_at(y)) : state.scratch.data() + row_bytes * i;
    }
    while (info.output_scanline < static_cast<JDIMENSION>(end)) {
        JSAMPROW* next = state.rows.data() + (info.output_scanline - static_cast<JDIMENSION>(first));
        const JDIMENSION wanted = static_cast<JDIMENSION>(end) - info.output_scanline;
        JDIMENSION got = 0;
        Call(state.errors, [&] { got = jpeg_read_scanlines(&info, next, wanted); });
        if (got == 0) break;
    }
    if (converter.Direct()) return;
    const auto width = static_cast<std::int32_t>(info.output_width);
    for (std::int32_t y = first; y < end; ++y)
        converter.Convert(state.rows[static_cast<std::size_t>(y - first)], row_at(y), width);
}

void JpegDecoder::SkipRows(std::int32_t count)
{
    jpeg_decompress_struct& info = state_->info;
    Call(state_->errors, [&] { jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(count)); });
}

bool JpegDecoder::Quantizes() const
{
    return state_->info.quantize_colors;
}

void JpegDecoder::Finish()
{
    Call(state_->errors, [this] { jpeg_finish_decompress(&state_->info); });
}

std::string JpegDecoder::Warning() const
{
    return state_->errors.first_warning;
}
