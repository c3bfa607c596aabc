// PNG through libpng: its chunks before the image data, and the rows as they come, or the whole
// image for an interlaced file. libpng reports errors by longjmp, so each call into it runs
// through LongjmpGuarded and a failure of our own reading is carried across as an
// exception_ptr. The usual kinds of rows (see PngRows.h) are read here instead, their inflating
// overlapping the rest of the work.
#include "base/LongjmpGuard.h"
#include "base/Sizes.h"
#include "formats/PngRows.h"
#include "formats/PngUnfiltered.h"
#include "formats/ReaderParts.h"

#include <png.h>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace {

class PngReader : public ImageReader {
public:
    PngReader(ByteInput input, const ReadLimits& limits);

private:
    void DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at) override;
    // Runs libpng calls; raises what our reading raised, or EImageRead with libpng's words.
    template <class Step>
    void Guarded(const Step& step);
    static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp, png_const_charp) {}
    static void OnRead(png_structp png, png_bytep data, std::size_t length);
    void TakeMetadata();
    void ConvertRow(const std::uint8_t* samples, TColor32* row) const;
    void DecodeRowsHere(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at);

    struct Handles {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Handles() { png_destroy_read_struct(&png, &info, nullptr); }
    };
    Handles h_;
    ByteInput input_;
    char message_[200] = {};
    std::exception_ptr read_failure_;
    bool sixteen_bits_ = false;
    std::vector<std::uint8_t> samples_;  // one row of 16-bit samples, or the whole interlaced image
    std::vector<TColor32> held_;         // an interlaced image
    // The rows read here: the last chunk header that libpng read (the first IDAT's once the
    // header chunks are in), the kind of rows, and the rows unfiltered.
    std::array<std::uint8_t, 8> last_header_{};
    std::optional<PngRowKind> read_here_;
    std::unique_ptr<PngUnfilteredRows> unfiltered_;  // last: its threads read input_
};

template <class Step>
void PngReader::Guarded(const Step& step)
{
    if (LongjmpGuarded(*png_set_longjmp_fn(h_.png, longjmp, sizeof(std::jmp_buf)), step)) return;
    if (read_failure_) std::rethrow_exception(std::exchange(read_failure_, nullptr));
    throw EImageRead(std::string("damaged PNG file: ") + message_);
}

void PngReader::OnError(png_structp png, png_const_charp message)
{
    auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(self->message_, sizeof self->message_, "%s", message);
    png_longjmp(png, 1);
}

void PngReader::OnRead(png_structp png, png_bytep data, std::size_t length)
{
    auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
    bool short_read = false;
    try {
        for (std::size_t got = 0; got < length && !short_read;) {
            const std::size_t n = self->input_.Read(std::span(data + got, length - got));
            got += n;
            short_read = n == 0;
        }
    } catch (...) {
        self->read_failure_ = std::current_exception();
    }
    if (short_read) self->read_failure_ = std::make_exception_ptr(EImageRead("the PNG file is cut short"));
    if (self->read_failure_) png_error(png, "read failed");
    if (length == self->last_header_.size()) std::memcpy(self->last_header_.data(), data, length);
}

PngReader::PngReader(ByteInput input, const ReadLimits& limits) : input_(std::move(input))
{
    h_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (h_.png) h_.info = png_create_info_struct(h_.png);
    if (!h_.info) throw EOutOfMemory("Out of memory");
    info_.format = ImageFormat::png;
    png_set_read_fn(h_.png, this, OnRead);
    // The frame is checked against our own limit, with our own words.
    png_set_user_limits(h_.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // The frame is checked as soon as the header is in, before libpng reads further.
    const std::span<const std::uint8_t> start = input_.FirstBytes();
    if (start.size() >= 24 && std::memcmp(start.data() + 12, "IHDR", 4) == 0) {
        const auto big_endian = [&](std::size_t at) {
            return std::uint64_t(start[at]) << 24 | start[at + 1] << 16 | start[at + 2] << 8 | start[at + 3];
        };
        CheckFrame("PNG", big_endian(16), big_endian(20), limits);
    }
    int interlace = PNG_INTERLACE_NONE;
    Guarded([png = h_.png, info = h_.info, interlace = &interlace] {
        png_read_info(png, info);
        *interlace = png_get_interlace_type(png, info);
    });
    CheckFrame("PNG", png_get_image_width(h_.png, h_.info), png_get_image_height(h_.png, h_.info), limits);
    info_.width = static_cast<std::int32_t>(png_get_image_width(h_.png, h_.info));
    info_.height = static_cast<std::int32_t>(png_get_image_height(h_.png, h_.info));
    const int colour_type = png_get_color_type(h_.png, h_.info);
    info_.has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(h_.png, h_.info, PNG_INFO_tRNS);
    sixteen_bits_ = png_get_bit_depth(h_.png, h_.info) == 16;
    info_.decodes_whole = interlace != PNG_INTERLACE_NONE;
    TakeMetadata();
    const int depth = png_get_bit_depth(h_.png, h_.info);
    if (RowsReadHere(depth, colour_type, png_get_valid(h_.png, h_.info, PNG_INFO_tRNS) != 0, info_.decodes_whole) &&
        std::memcmp(last_header_.data() + 4, "IDAT", 4) == 0) {
        read_here_ = PngRowKind{depth, colour_type, info_.width};
        return;
    }

    // Every kind becomes 8-bit B, G, R, A in memory, which is TColor32; 16-bit samples stay
    // 16 bits here and are rounded down to 8 by ConvertRow.
    Guarded([png = h_.png, info = h_.info, sixteen = sixteen_bits_] {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        if (sixteen) {
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
        } else {
            png_set_bgr(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });
    if (sixteen_bits_) samples_.resize(sizes::product(static_cast<std::uint64_t>(info_.width), 8));
}

void PngReader::TakeMetadata()
{
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(h_.png, h_.info, &name, &compression, &profile, &length))
        info_.icc.assign(profile, profile + length);
    info_.colours.srgb = png_get_valid(h_.png, h_.info, PNG_INFO_sRGB) != 0;
    double gamma = 0;
    if (png_get_gAMA(h_.png, h_.info, &gamma)) info_.colours.gamma = gamma;
    std::array<double, 8> c{};
    if (png_get_cHRM(h_.png, h_.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        info_.colours.primaries = c;
    png_bytep exif = nullptr;
    png_uint_32 exif_length = 0;
    if (png_get_eXIf_1(h_.png, h_.info, &exif_length, &exif) && exif_length > 0)
        info_.exif = ExifWithHeader(std::span(exif, exif_length));
    png_textp texts = nullptr;
    const int count = png_get_text(h_.png, h_.info, &texts, nullptr);
    for (int i = 0; i < count; ++i)
        if (std::string_view(texts[i].key) == "XML:com.adobe.xmp" && texts[i].itxt_length > 0) {
            const auto* text = reinterpret_cast<const std::uint8_t*>(texts[i].text);
            info_.xmp.assign(text, text + texts[i].itxt_length);
        }
}

// What libpng gives of a 16-bit image: RGBA, its filler as alpha.
void PngReader::ConvertRow(const std::uint8_t* samples, TColor32* row) const
{
    ::ConvertRow(PngRowKind{16, PNG_COLOR_TYPE_RGB_ALPHA, info_.width}, samples, row);
}

void PngReader::DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    if (read_here_) return DecodeRowsHere(count, row_at);
    const std::size_t width = static_cast<std::size_t>(info_.width);
    const std::size_t height = static_cast<std::size_t>(info_.height);
    if (info_.decodes_whole && held_.empty()) {
        const std::size_t row_bytes = width * (sixteen_bits_ ? 8 : 4);
        held_.resize(sizes::product(width, height));
        if (sixteen_bits_) samples_.resize(sizes::product(row_bytes, height));
        std::vector<png_bytep> rows(height);
        auto* bytes = sixteen_bits_ ? samples_.data() : reinterpret_cast<std::uint8_t*>(held_.data());
        for (std::size_t y = 0; y < height; ++y) rows[y] = bytes + y * row_bytes;
        Guarded([png = h_.png, rows = rows.data()] { png_read_image(png, rows); });
        if (sixteen_bits_)
            for (std::size_t y = 0; y < height; ++y) ConvertRow(rows[y], held_.data() + y * width);
        samples_ = {};
    }
    for (std::int32_t y = next_row_; y < next_row_ + count; ++y) {
        TColor32* row = row_at(y);
        if (info_.decodes_whole) {
            std::memcpy(row, held_.data() + static_cast<std::size_t>(y) * width, width * sizeof(TColor32));
        } else if (sixteen_bits_) {
            Guarded([png = h_.png, samples = samples_.data()] { png_read_row(png, samples, nullptr); });
            ConvertRow(samples_.data(), row);
        } else {
            Guarded([png = h_.png, row] { png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr); });
        }
    }
}

void PngReader::DecodeRowsHere(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    if (!unfiltered_) {
        const auto& h = last_header_;
        const std::uint32_t first_length =
            std::uint32_t(h[0]) << 24 | std::uint32_t(h[1]) << 16 | std::uint32_t(h[2]) << 8 | h[3];
        const unsigned threads = threads_ ? threads_ : std::max(1u, std::thread::hardware_concurrency());
        unfiltered_ = std::make_unique<PngUnfilteredRows>(input_, first_length, read_here_->RowBytes(),
                                                          read_here_->PixelBytes(), info_.height, threads);
    }
    for (std::int32_t y = next_row_; y < next_row_ + count; ++y)
        ::ConvertRow(*read_here_, unfiltered_->NextRow().data(), row_at(y));
}

}  // namespace

std::unique_ptr<ImageReader> OpenPng(ByteInput input, const ReadLimits& limits)
{
    return std::make_unique<PngReader>(std::move(input), limits);
}
