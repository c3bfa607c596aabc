/*
 * Encodes rows of 32-bit pixels as an 8-bit PNG, grey for a mask and RGB for a picture, and hands
 * the bytes to a sink as libpng produces them. The header is written on construction, then
 * WriteRows takes the rows from top to bottom, and Finish closes the stream after the last one.
 * Each of these steps runs through Call, which turns a libpng error, or an exception kept from the
 * sink, into a C++ exception once libpng's frames have been left.
 */
#include "tools/PngEncoder.h"

#include "base/Errors.h"
#include "base/LongjmpGuard.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <png.h>

namespace {

// libpng reports an error by jumping back to the setjmp in LongjmpGuarded; its message, or the
// sink's exception, waits here.
struct Context {
    explicit Context(ByteSink to) : sink(std::move(to)) {}

    ByteSink sink;
    std::exception_ptr failure;
    char message[200] = "";
};

// libpng requires that an error handler does not return, hence the jump. The copy stops at 199
// characters, so the last byte of the zeroed buffer stays as the terminator.
void StoreError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<Context*>(png_get_error_ptr(png));
    std::strncpy(context->message, message, sizeof context->message - 1);
    png_longjmp(png, 1);
}

void DropWarning(png_structp, png_const_charp) {}

// An exception must not pass through libpng's C frames, so it is kept here and thrown again by
// Call. png_error is called after the catch block has ended, so that the jump does not leave an
// active handler.
void Pass(png_structp png, png_bytep data, png_size_t size)
{
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    try {
        context->sink({data, size});
    } catch (...) {
        context->failure = std::current_exception();
    }
    if (context->failure) png_error(png, "write failed");
}

// Given explicitly because libpng would otherwise fall back to its stdio flush, which takes the io
// pointer for a FILE.
void Flush(png_structp) {}

// libpng's writer and its image information, destroyed on every path.
struct PngHandle {
    explicit PngHandle(Context& context)
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, StoreError, DropWarning);
        if (png) info = png_create_info_struct(png);
        // The destructor does not run when a constructor throws, so whatever was created is
        // released here by hand; libpng accepts null for either part.
        if (!png || !info) {
            png_destroy_write_struct(&png, &info);
            throw EOutOfMemory("Out of memory");
        }
        png_set_write_fn(png, &context, Pass, Flush);
    }
    ~PngHandle() { png_destroy_write_struct(&png, &info); }
    PngHandle(const PngHandle&) = delete;
    PngHandle& operator=(const PngHandle&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

class PngEncoder : public RowEncoder {
public:
    PngEncoder(std::int32_t width, std::int32_t height, ImageKind kind, ByteSink sink)
        : context_(std::move(sink)),
          handle_(context_),
          png_(handle_.png),
          info_(handle_.info),
          width_(static_cast<png_uint_32>(width)),
          grey_(kind == ImageKind::mask)
    {
        Call([this, height] {
            png_set_IHDR(png_, info_, width_, static_cast<png_uint_32>(height), 8,
                         grey_ ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // The row transformations below are set after the header is written, as libpng asks
            // for the filler: the file is declared as RGB, and only the rows passed in have four
            // bytes.
            png_write_info(png_, info_);
            if (!grey_) {
                // TColor32 rows as they are: B, G, R and a fourth byte that is dropped.
                png_set_bgr(png_);
                png_set_filler(png_, 0, PNG_FILLER_AFTER);
            }
        });
        if (grey_) grey_row_.resize(width_);
    }

    void WriteRows(const TColor32* rows, std::int32_t count) override
    {
        for (std::int32_t y = 0; y < count; ++y, rows += width_) {
            png_bytep row = nullptr;
            if (grey_) {
                // The mask's three colour channels are equal, so blue alone gives the grey level.
                for (png_uint_32 x = 0; x < width_; ++x) grey_row_[x] = static_cast<png_byte>(BlueOf32(rows[x]));
                row = grey_row_.data();
            } else {
                row = reinterpret_cast<png_bytep>(const_cast<TColor32*>(rows));  // libpng only reads it
            }
            Call([this, row] { png_write_row(png_, row); });
        }
    }

    void Finish() override
    {
        Call([this] { png_write_end(png_, info_); });
    }

private:
    template <class Step>
    void Call(const Step& step)
    {
        // A jump skips destructors, so a step must not own anything that needs one; the lambdas
        // here capture only pointers and numbers. The sink's exception goes first, because the
        // message then says no more than "write failed".
        if (LongjmpGuarded(png_jmpbuf(png_), step)) return;
        if (context_.failure) std::rethrow_exception(context_.failure);
        throw Exception(std::string("PNG: ") + context_.message);
    }

    // Declared before handle_, which gives libpng the address of this member: members are built in
    // this order and destroyed in reverse, so the context outlives the writer.
    Context context_;
    PngHandle handle_;
    png_structp png_;
    png_infop info_;
    png_uint_32 width_;
    bool grey_;
    std::vector<png_byte> grey_row_;
};

}  // namespace

std::unique_ptr<RowEncoder> MakePngEncoder(std::int32_t width, std::int32_t height, ImageKind kind, ByteSink sink)
{
    return std::make_unique<PngEncoder>(width, height, kind, std::move(sink));
}
