/*
 * Turns rows of pixels into an encoded image and sends the bytes to a file or the standard output.
 * The constructor first settles where the bytes go, as a sink, then hands that sink to the one
 * encoder that suits the format; from then on rows pass through the encoder into the sink. Callers
 * write the rows from the top down and then call Finish once, which ends the encoding before the
 * file is committed.
 */
#include "tools/outputs/ImageFileWriter.h"

#include "jpeg/JpegImage.h"
#include "jpeg/JpegStripEncoder.h"
#include "tools/platform/Platform.h"
#include "tools/outputs/PngEncoder.h"

#include <algorithm>
#include <utility>

namespace {

// The JPEG module: libjpeg's encoder as Save uses it, with the tool's settings, on one thread or
// in strips on several (JpegStripEncoder), which make the same bytes.
template <class Encoder>
class JpegRowEncoder : public RowEncoder {
public:
    // The arguments pass through untouched, so one template serves both encoders although the
    // strip encoder takes a worker count more.
    template <class... Arguments>
    explicit JpegRowEncoder(Arguments&&... arguments) : encoder_(std::forward<Arguments>(arguments)...)
    {
    }
    void WriteRows(const TColor32* rows, std::int32_t count) override { encoder_.WriteRows(rows, count); }
    void Finish() override { encoder_.Finish(); }

private:
    Encoder encoder_;
};

// The markers with the profile's, unless they carry one already.
JpegEncoding WithProfile(const JpegEncoding& jpeg, const std::vector<std::uint8_t>& profile)
{
    JpegEncoding carrying = jpeg;
    if (profile.empty() || std::any_of(jpeg.markers.begin(), jpeg.markers.end(),
                                       [](const JpegMarker& m) { return KindOf(m) == MetadataKind::icc; }))
        return carrying;
    // After the EXIF block and before the rest, where cameras put it.
    const auto after_exif = std::find_if(carrying.markers.begin(), carrying.markers.end(),
                                         [](const JpegMarker& m) { return KindOf(m) != MetadataKind::exif; });
    // The position is the first marker that is not EXIF: with EXIF, XMP the parts go between the
    // two, with no EXIF in front they go first, and with nothing but EXIF they go last.
    const std::vector<JpegMarker> parts = ProfileMarkers(profile);
    carrying.markers.insert(after_exif, parts.begin(), parts.end());
    return carrying;
}

// The WebP module: libwebp encodes the whole image at the end.
class WebpRowEncoder : public RowEncoder {
public:
    WebpRowEncoder(std::int32_t width, std::int32_t height, WebpSettings settings, ByteSink sink)
        : writer_(width, height, std::move(settings)), sink_(std::move(sink))
    {
    }
    void WriteRows(const TColor32* rows, std::int32_t count) override { writer_.WriteRows(rows, count); }
    // The sink gets nothing before this call, then the whole encoded image at once.
    void Finish() override { sink_(writer_.Finish()); }

private:
    WebpWriter writer_;
    ByteSink sink_;
};

}  // namespace

ImageFileWriter::ImageFileWriter(const OutputFile& file, std::int32_t width, std::int32_t height, ImageKind kind,
                                 const JpegEncoding& jpeg, const std::vector<std::uint8_t>& profile, WebpSettings webp,
                                 std::size_t jpeg_workers)
{
    // Gives `carried` something lasting to refer to for a mask, without copying the profile for a
    // picture.
    static const std::vector<std::uint8_t> none;
    const bool picture = kind == ImageKind::picture || kind == ImageKind::picture_with_alpha;
    const std::vector<std::uint8_t>& carried = picture ? profile : none;
    // Checked before the file writer is made, so an empty image never gets as far as a file.
    if (width <= 0 || height <= 0) throw ENothingToSave();
    ByteSink sink = platform::WriteStandardOutput;
    if (!IsStandardStream(file.path)) {
        file_ = std::make_unique<SafeFileWriter>(file.path);
        // The sink holds a plain pointer to the writer that `file_` owns. `file_` is declared
        // before `encoder_`, so it is destroyed after it and outlives the sink.
        sink = [out = file_.get()](std::span<const std::uint8_t> bytes) { out->Write(bytes); };
    }
    // `webp` is this constructor's own copy: the kind of image decides about alpha, whatever the
    // caller had set.
    webp.keep_alpha = kind == ImageKind::picture_with_alpha;
    webp.lossless = webp.lossless || !picture;  // a mask is lossless
    webp.icc = carried;
    // With 0 or 1 workers the single-threaded encoder below is used.
    if (file.format == OutputFormat::jpeg && jpeg_workers >= 2)
        encoder_ = std::make_unique<JpegRowEncoder<JpegStripEncoder>>(width, height, WithProfile(jpeg, carried),
                                                                      std::move(sink), jpeg_workers);
    else if (file.format == OutputFormat::jpeg)
        encoder_ =
            std::make_unique<JpegRowEncoder<JPEGEncoder>>(width, height, WithProfile(jpeg, carried), std::move(sink));
    else if (file.format == OutputFormat::webp)
        encoder_ = std::make_unique<WebpRowEncoder>(width, height, std::move(webp), std::move(sink));
    else
        encoder_ = MakePngEncoder(width, height, kind, std::move(sink), threads::StartThread{}, carried);
}

ImageFileWriter::~ImageFileWriter() = default;

void ImageFileWriter::WriteRows(const TColor32* rows, std::int32_t count)
{
    encoder_->WriteRows(rows, count);
}

void ImageFileWriter::Finish()
{
    // The encoder may still send its last bytes here, so the commit has to follow. If it throws,
    // the commit is not reached.
    encoder_->Finish();
    if (file_) file_->Commit();
}

void WriteImageFile(const OutputFile& file, const TBitmap32& image, ImageKind kind, const JpegEncoding& jpeg,
                    const std::vector<std::uint8_t>& profile, const WebpSettings& webp, std::size_t jpeg_workers)
{
    ImageFileWriter writer(file, image.Width(), image.Height(), kind, jpeg, profile, webp, jpeg_workers);
    // Passes the whole image as one block, which relies on its rows lying one after the other from
    // Bits() on.
    writer.WriteRows(image.Bits(), image.Height());
    writer.Finish();
}
