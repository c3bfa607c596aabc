// TIFF through libtiff, opened on the file's bytes held in memory (libtiff seeks, and a pipe
// cannot): strips or rows of tiles are decoded as the rows are asked for.
#include "base/Sizes.h"
#include "formats/ReaderParts.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// What libtiff's callbacks work on: the whole file, the read position and the first error
// reported.
struct TiffFile {
    HeldBytes bytes;
    toff_t at = 0;
    std::string first_error;
};

// Reads what is left, up to `size`: at 90 of 100 bytes, a request for 20 gives 10. A position past
// the end gives 0, without forming a pointer outside the bytes.
tsize_t ReadProc(thandle_t handle, tdata_t data, tsize_t size)
{
    auto& file = *static_cast<TiffFile*>(handle);
    // Within the held bytes, so it fits the address space.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(size), file.bytes.size() - std::min<toff_t>(file.at, file.bytes.size())));
    if (n > 0) std::memcpy(data, file.bytes.data() + file.at, n);
    file.at += n;
    return static_cast<tsize_t>(n);
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t)
{
    return -1;
}
// The position may land past the end; ReadProc copes with that.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto& file = *static_cast<TiffFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.bytes.size() : 0;
    file.at = base + offset;
    return file.at;
}
int CloseProc(thandle_t)
{
    return 0;
}
toff_t SizeProc(thandle_t handle)
{
    return static_cast<TiffFile*>(handle)->bytes.size();
}
// Lets libtiff read straight from the held bytes, which must therefore stay in place while the
// handle is open. They belong to the TiffFile, so unmapping has nothing to free.
int MapProc(thandle_t handle, tdata_t* base, toff_t* size)
{
    auto& file = *static_cast<TiffFile*>(handle);
    *base = file.bytes.data();
    *size = file.bytes.size();
    return 1;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Keeps the first message, cut to 255 characters, for Fail to raise. Returning 1 tells libtiff
// that the error is handled, so its global handler is not called as well.
int OnError(TIFF*, void* user_data, const char*, const char* format, va_list arguments)
{
    auto& file = *static_cast<TiffFile*>(user_data);
    if (file.first_error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        file.first_error = text;
    }
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Holds one band, a strip or a row of tiles, in decoded form. The constructor checks the kind and
// sizes the band; DecodeRows then walks down the rows, calling ReadBand whenever it passes the
// band's end and ConvertRow for each row.
class TiffReader : public ImageReader {
public:
    TiffReader(ByteInput input, const ReadLimits& limits);

private:
    void DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at) override;
    [[noreturn]] void Fail() const;
    void CheckKind();
    void ReadBand();  // the next strip, or row of tiles, into band_
    void ConvertRow(const std::uint8_t* samples, TColor32* row) const;

    // Declared before t_ so that it is destroyed after it: closing the handle may still call the
    // procedures above. Being on the heap, it keeps the address that libtiff was given.
    std::unique_ptr<TiffFile> file_ = std::make_unique<TiffFile>();  // where libtiff's handle points
    struct Tiff {
        TIFF* tiff = nullptr;
        ~Tiff()
        {
            if (tiff) TIFFClose(tiff);
        }
    } t_;
    int samples_ = 1, bits_ = 8;
    bool white_is_zero_ = false, premultiplied_ = false;
    std::uint32_t band_rows_ = 0, tile_width_ = 0;  // tile_width_ 0 for strips
    std::size_t row_bytes_ = 0;
    std::vector<std::uint8_t> band_;
    // The image rows now in band_, from band_first_ up to but not including band_end_. Both start
    // at 0, so the first row asked for reads a band.
    std::int32_t band_first_ = 0, band_end_ = 0;
};

TiffReader::TiffReader(ByteInput input, const ReadLimits& limits)
{
    info_.format = ImageFormat::tiff;
    file_->bytes = input.ReadAll();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) throw EOutOfMemory("Out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, file_.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, file_.get());
    // Limits any single allocation libtiff makes, so that a damaged size in the file cannot ask
    // for more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::min<std::uint64_t>(limits.max_input_bytes, INT32_MAX)));
    t_.tiff = TIFFClientOpenExt("input", "r", file_.get(), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
    // libtiff has copied the options by now, and freeing them before Fail can throw keeps them
    // from leaking.
    TIFFOpenOptionsFree(options);
    if (!t_.tiff) Fail();
    // A missing tag leaves its 0, which CheckFrame refuses as an empty frame.
    std::uint32_t width = 0, height = 0;
    TIFFGetField(t_.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t_.tiff, TIFFTAG_IMAGELENGTH, &height);
    CheckFrame("TIFF", width, height, limits);
    info_.width = static_cast<std::int32_t>(width);
    info_.height = static_cast<std::int32_t>(height);
    // Must come before the sizes below, which use the samples_ and bits_ it sets.
    CheckKind();

    std::uint16_t orientation = 1;
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_ORIENTATION, &orientation);
    info_.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    std::uint32_t length = 0;
    const std::uint8_t* data = nullptr;
    // The data belongs to libtiff, so it is copied.
    if (TIFFGetField(t_.tiff, TIFFTAG_ICCPROFILE, &length, &data) && data) info_.icc.assign(data, data + length);
    if (TIFFGetField(t_.tiff, TIFFTAG_XMLPACKET, &length, &data) && data) info_.xmp.assign(data, data + length);

    // A band's memory is bounded by the frame's limit, tiles larger than the image included.
    row_bytes_ = sizes::product(width, static_cast<std::uint64_t>(samples_), bits_ / 8);
    std::uint64_t band_width = width;
    if (TIFFIsTiled(t_.tiff)) {
        std::uint32_t tile_height = 0;
        TIFFGetField(t_.tiff, TIFFTAG_TILEWIDTH, &tile_width_);
        TIFFGetField(t_.tiff, TIFFTAG_TILELENGTH, &tile_height);
        if (tile_width_ == 0 || tile_height == 0) throw EImageRead("damaged TIFF file: tiles without a size");
        band_rows_ = tile_height;
        // Rounded up to whole tiles: a width of 1000 with tiles of 256 gives 4 tiles, 1024 pixels.
        band_width = (width + tile_width_ - 1) / tile_width_ * std::uint64_t(tile_width_);
    } else {
        TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_ROWSPERSTRIP, &band_rows_);
        // The tag's default is the largest 32-bit number, meaning one strip for the whole image;
        // it comes down to the height here, and a 0 becomes 1.
        band_rows_ = std::clamp<std::uint32_t>(band_rows_, 1, height);
    }
    // The added 4194304 pixels let a small image have tiles much larger than itself.
    if (band_width * band_rows_ > 2 * limits.max_pixels + (1u << 22))
        throw EImageRead("the TIFF file's strips or tiles are larger than the limit allows");
    band_.resize(sizes::product(band_width, band_rows_, static_cast<std::uint64_t>(samples_) * (bits_ / 8)));
}

void TiffReader::Fail() const
{
    throw EImageRead("damaged TIFF file: " + (file_->first_error.empty()
                                                  ? std::string("a strip or tile cannot be decoded")
                                                  : file_->first_error));
}

// Refuses the kinds that ConvertRow cannot turn into pixels, then records the sample layout. What
// passes has unsigned samples of 8 or 16 bits, grey or RGB, with the samples of a pixel side by
// side.
void TiffReader::CheckKind()
{
    std::uint16_t format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = 0;
    std::uint16_t bits = 1, samples = 1, extra_count = 0;
    std::uint16_t* extras = nullptr;
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t_.tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extras);
    // This tag has no default in TIFF, so its absence is an error, unlike those above.
    if (!TIFFGetField(t_.tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        throw EImageRead("damaged TIFF file: no photometric tag");
    if (format == SAMPLEFORMAT_IEEEFP)
        throw EImageRead("unsupported TIFF: " + std::to_string(bits) + "-bit floating-point samples");
    if (format != SAMPLEFORMAT_UINT) throw EImageRead("unsupported TIFF: signed or complex samples");
    if (bits != 8 && bits != 16) throw EImageRead("unsupported TIFF: " + std::to_string(bits) + "-bit samples");
    if (photometric == PHOTOMETRIC_SEPARATED) throw EImageRead("unsupported TIFF: CMYK colours");
    // libtiff's JPEG codec can give RGB itself, and must be told before the first strip or tile is
    // read. YCbCr under another compression is refused below.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        TIFFSetField(t_.tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_MINISBLACK &&
        photometric != PHOTOMETRIC_MINISWHITE)
        throw EImageRead("unsupported TIFF: photometric interpretation " + std::to_string(photometric));
    if (samples < colours) throw EImageRead("damaged TIFF file: fewer samples than colours");
    // With a single sample the two planar layouts are the same, so that case passes.
    if (planar != PLANARCONFIG_CONTIG && samples > 1) throw EImageRead("unsupported TIFF: colours in separate planes");
    if (!TIFFIsCODECConfigured(compression))
        throw EImageRead("unsupported TIFF: compression " + std::to_string(compression));
    samples_ = samples;
    bits_ = bits;
    white_is_zero_ = photometric == PHOTOMETRIC_MINISWHITE;
    // Only the first extra sample can be alpha. Extra samples of another meaning are stepped over
    // by ConvertRow.
    if (samples > colours && extra_count > 0 && extras) {
        info_.has_alpha = extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA;
        premultiplied_ = extras[0] == EXTRASAMPLE_ASSOCALPHA;
    }
}

// Reads the band that starts where the last one ended, so bands come strictly from the top down.
// The last may be short: a height of 100 in bands of 32 gives 32, 32, 32 and 4 rows.
void TiffReader::ReadBand()
{
    const std::uint32_t first = static_cast<std::uint32_t>(band_end_);
    const std::uint32_t rows = std::min<std::uint32_t>(band_rows_, static_cast<std::uint32_t>(info_.height) - first);
    if (tile_width_ == 0) {
        const tmsize_t need = static_cast<tmsize_t>(rows * row_bytes_);
        // libtiff returns -1 on an error and the count of bytes otherwise, so this also catches a
        // strip that ends early.
        if (TIFFReadEncodedStrip(t_.tiff, TIFFComputeStrip(t_.tiff, first, 0), band_.data(), need) < need) Fail();
    } else {
        // Each tile in turn, then its rows moved beside those of the tiles before it.
        const std::size_t pixel_bytes = static_cast<std::size_t>(samples_ * bits_ / 8);
        const std::size_t tile_row_bytes = tile_width_ * pixel_bytes;
        const std::size_t tile_bytes = tile_row_bytes * band_rows_;
        // libtiff writes a whole tile even at the image's edges, so the buffer is a full tile,
        // whatever part of it is used.
        std::vector<std::uint8_t> tile(tile_bytes);
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(info_.width); x += tile_width_) {
            if (TIFFReadTile(t_.tiff, tile.data(), x, first, 0, 0) < 0) Fail();
            // The last tile is cut at the image's right edge: for a width of 1000 and tiles of
            // 256, the one at 768 gives 232 pixels. Copying more would run into the next row.
            const std::size_t width =
                std::min<std::size_t>(tile_width_, static_cast<std::size_t>(info_.width) - x) * pixel_bytes;
            for (std::uint32_t y = 0; y < rows; ++y)
                std::memcpy(band_.data() + y * row_bytes_ + x * pixel_bytes, tile.data() + y * tile_row_bytes, width);
        }
    }
    // Set only after the reading has succeeded, as Fail leaves by an exception.
    band_first_ = static_cast<std::int32_t>(first);
    band_end_ = static_cast<std::int32_t>(first + rows);
}

// Turns one row of band_ into pixels. libtiff has already put 16-bit samples into the machine's
// byte order, so they are read as whole numbers, unlike those of a PNG.
void TiffReader::ConvertRow(const std::uint8_t* samples, TColor32* row) const
{
    // The usual kinds first, in loops of their own.
    const auto* wide_samples = reinterpret_cast<const std::uint16_t*>(samples);
    const bool plain = !info_.has_alpha && !white_is_zero_;
    if (plain && samples_ == 3) {
        for (std::int32_t x = 0; x < info_.width; ++x, samples += 3, wide_samples += 3)
            row[x] = bits_ == 8
                         ? Argb(samples[0], samples[1], samples[2], 255)
                         : Argb(To8Bits(wide_samples[0]), To8Bits(wide_samples[1]), To8Bits(wide_samples[2]), 255);
        return;
    }
    if (plain && samples_ == 1) {
        for (std::int32_t x = 0; x < info_.width; ++x)
            row[x] = MakeGrey32(static_cast<int>(bits_ == 8 ? samples[x] : To8Bits(wide_samples[x])), 255);
        return;
    }
    const auto* wide = reinterpret_cast<const std::uint16_t*>(samples);
    // Samples are numbered across the row, not within the pixel; the loop moves i on by samples_,
    // so unused extra samples are passed over.
    const auto sample = [&](std::size_t i) -> std::uint32_t { return bits_ == 16 ? To8Bits(wide[i]) : samples[i]; };
    const std::size_t step = static_cast<std::size_t>(samples_);
    const bool grey = samples_ < 3 || (info_.has_alpha && samples_ == 2);
    for (std::size_t x = 0, i = 0; x < static_cast<std::size_t>(info_.width); ++x, i += step) {
        std::uint32_t r = sample(i), g = r, b = r;
        if (!grey) {
            g = sample(i + 1);
            b = sample(i + 2);
        } else if (white_is_zero_) {
            // White is stored as 0 here, so 0 becomes 255. The inversion follows the narrowing to
            // 8 bits, so one formula serves both depths.
            r = g = b = 255 - r;
        }
        // Alpha follows the colours: second after grey, fourth after RGB.
        const std::uint32_t a = info_.has_alpha ? sample(i + (grey ? 1 : 3)) : 255;
        if (premultiplied_) {
            // Divides the alpha back out, rounding to the nearest: 64 at alpha 128 gives (64 * 255
            // + 64) / 128 = 128. A colour above its alpha is held to 255, and alpha 0 gives 0
            // rather than a division by zero.
            const auto straight = [a](std::uint32_t c) {
                return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
            };
            r = straight(r), g = straight(g), b = straight(b);
        }
        row[x] = Argb(r, g, b, a);
    }
}

void TiffReader::DecodeRows(std::int32_t count, const std::function<TColor32*(std::int32_t y)>& row_at)
{
    for (std::int32_t y = next_row_; y < next_row_ + count; ++y) {
        // Rows go up by one and a band has at least one row, so reading a single band is enough to
        // reach y.
        if (y >= band_end_) ReadBand();
        ConvertRow(band_.data() + static_cast<std::size_t>(y - band_first_) * row_bytes_, row_at(y));
    }
}

}  // namespace

std::unique_ptr<ImageReader> OpenTiff(ByteInput input, const ReadLimits& limits)
{
    return std::make_unique<TiffReader>(std::move(input), limits);
}
