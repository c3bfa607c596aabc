#include "tools/outputs/ImageFileWriter.h"

#include "jpeg/JpegImage.h"
#include "tools/platform/Platform.h"
#include "tools/outputs/PngEncoder.h"

namespace {

// The JPEG module: libjpeg's encoder as Save uses it, with the tool's settings.
class JpegRowEncoder : public RowEncoder {
public:
    JpegRowEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& settings, ByteSink sink)
        : encoder_(width, height, settings, std::move(sink))
    {
    }
    void WriteRows(const TColor32* rows, std::int32_t count) override { encoder_.WriteRows(rows, count); }
    void Finish() override { encoder_.Finish(); }

private:
    JPEGEncoder encoder_;
};

// The WebP module: libwebp encodes the whole image at the end.
class WebpRowEncoder : public RowEncoder {
public:
    WebpRowEncoder(std::int32_t width, std::int32_t height, WebpSettings settings, ByteSink sink)
        : writer_(width, height, std::move(settings)), sink_(std::move(sink))
    {
    }
    void WriteRows(const TColor32* rows, std::int32_t count) override { writer_.WriteRows(rows, count); }
    void Finish() override { sink_(writer_.Finish()); }

private:
    WebpWriter writer_;
    ByteSink sink_;
};

}  // namespace

ImageFileWriter::ImageFileWriter(const OutputFile& file, std::int32_t width, std::int32_t height, ImageKind kind,
                                 const JpegEncoding& jpeg, WebpSettings webp)
{
    if (width <= 0 || height <= 0) throw ENothingToSave();
    ByteSink sink = platform::WriteStandardOutput;
    if (!IsStandardStream(file.path)) {
        file_ = std::make_unique<SafeFileWriter>(file.path);
        sink = [out = file_.get()](std::span<const std::uint8_t> bytes) { out->Write(bytes); };
    }
    if (kind == ImageKind::picture_with_alpha) webp.keep_alpha = true;
    if (kind != ImageKind::picture && kind != ImageKind::picture_with_alpha) {
        webp.lossless = true;
        webp.icc.clear();
    }
    if (file.format == OutputFormat::jpeg)
        encoder_ = std::make_unique<JpegRowEncoder>(width, height, jpeg, std::move(sink));
    else if (file.format == OutputFormat::webp)
        encoder_ = std::make_unique<WebpRowEncoder>(width, height, std::move(webp), std::move(sink));
    else
        encoder_ = MakePngEncoder(width, height, kind, std::move(sink));
}

ImageFileWriter::~ImageFileWriter() = default;

void ImageFileWriter::WriteRows(const TColor32* rows, std::int32_t count)
{
    encoder_->WriteRows(rows, count);
}

void ImageFileWriter::Finish()
{
    encoder_->Finish();
    if (file_) file_->Commit();
}

void WriteImageFile(const OutputFile& file, const TBitmap32& image, ImageKind kind, const JpegEncoding& jpeg,
                    const WebpSettings& webp)
{
    ImageFileWriter writer(file, image.Width(), image.Height(), kind, jpeg, webp);
    writer.WriteRows(image.Bits(), image.Height());
    writer.Finish();
}
