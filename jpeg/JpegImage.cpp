#include "jpeg/JpegImage.h"

#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"

#include <algorithm>
#include <memory>

ENothingToSave::ENothingToSave() : Exception("There is no picture to save") {}

namespace {

TJPEGDefaults defaults;

}  // namespace

const TJPEGDefaults& JPEGDefaults()
{
    return defaults;
}

void SetLowColourScreen(bool low_colour)
{
    defaults.low_colour_screen = low_colour;
}

struct TJPEGImage::State {
    TJPEGDefaults settings = JPEGDefaults();
    std::vector<std::uint8_t> data;               // the compressed data, as loaded from memory
    std::unique_ptr<FileReader> file;             // or the file it is read from, as decoding needs it
    std::unique_ptr<JpegDecoder> stream_decoder;  // a stream's, past its header, for the first draw
    JpegFrame frame;                              // as loaded
    bool keep_metadata = false;
    std::vector<JpegMarker> metadata;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool has_picture = false;  // filled for writing from a picture
    TBitmap32 picture;
    std::string warning;  // of the last decode
};

TJPEGImage::TJPEGImage() : state_(std::make_unique<State>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::filesystem::path& path)
{
    Load({}, std::make_unique<FileReader>(path));
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data)
{
    Load(std::move(data), nullptr);
}

void TJPEGImage::LoadFromReader(std::unique_ptr<FileReader> reader)
{
    Load({}, std::move(reader));
}

void TJPEGImage::Load(std::vector<std::uint8_t> data, std::unique_ptr<FileReader> file)
{
    JpegFrame frame;
    std::vector<JpegMarker> metadata;
    std::unique_ptr<JpegDecoder> stream_decoder;
    if (file ? !file->Empty() : !data.empty()) {
        auto header = std::make_unique<JpegDecoder>(data, file.get(), state_->keep_metadata);
        frame = header->Frame();
        metadata = header->Metadata();
        if (file && !file->Rewindable()) stream_decoder = std::move(header);
    } else {
        file.reset();
    }
    state_->stream_decoder = std::move(stream_decoder);
    state_->data = std::move(data);
    state_->file = std::move(file);
    state_->width = frame.width;
    state_->height = frame.height;
    state_->frame = std::move(frame);
    state_->metadata = std::move(metadata);
    state_->has_picture = false;
    state_->picture.SetSize(0, 0);
}

void TJPEGImage::KeepMetadata(bool keep)
{
    state_->keep_metadata = keep;
}

const std::vector<JpegMarker>& TJPEGImage::Metadata() const
{
    return state_->metadata;
}

bool TJPEGImage::BuffersWholeImage() const
{
    return state_->frame.buffers_whole_image;
}

std::int32_t TJPEGImage::Width() const
{
    return state_->width;
}

std::int32_t TJPEGImage::Height() const
{
    return state_->height;
}

void TJPEGImage::DrawTo(TBitmap32& target, const RowsReady& rows_ready)
{
    target.SetSize(state_->width, state_->height);
    if (target.Empty()) return;
    Draw([&target](std::int32_t y) { return target.ScanLine(y); }, rows_ready);
}

void TJPEGImage::DecodeBands(const BandReady& band_ready)
{
    const std::int32_t width = state_->width, height = state_->height;
    if (width <= 0 || height <= 0) return;
    std::vector<TColor32> rows(sizes::product(static_cast<std::uint64_t>(width), band_rows));
    Draw(
        [&](std::int32_t y) {
            return rows.data() + static_cast<std::size_t>(y % band_rows) * static_cast<std::size_t>(width);
        },
        [&](std::int32_t first, std::int32_t end) { band_ready(first, end - first, rows.data()); });
}

void TJPEGImage::Draw(const RowAt& row_at, const RowsReady& rows_ready)
{
    std::unique_ptr<JpegDecoder> decoder;
    state_->warning.clear();
    if (state_->stream_decoder) {
        decoder = std::move(state_->stream_decoder);
    } else if (!state_->has_picture) {
        // A file that changed since it was loaded would not fit what was planned for it: the
        // rows made for it, and the memory that its frame was allowed. A stream is read once.
        const auto changed = [] {
            return EJPEG(EJPEG::Own{}, EJPEG::changed, "The JPEG file changed while it was read");
        };
        const FileReader* file = state_->file.get();
        if (file && file->Rewindable() && file->StampNow() != file->Stamp()) throw changed();
        decoder = std::make_unique<JpegDecoder>(state_->data, state_->file.get());
        if (decoder->Frame() != state_->frame) throw changed();
    }
    if (decoder) decoder->Start(state_->settings.low_colour_screen);
    const TBitmap32& picture = state_->picture;
    for (std::int32_t first = 0; first < state_->height; first += band_rows) {
        const std::int32_t end = std::min(first + band_rows, state_->height);
        if (decoder) {
            decoder->ReadRows(first, end, row_at);
        } else {
            for (std::int32_t y = first; y < end; ++y) {
                const TColor32* in = picture.ScanLine(y);
                std::transform(in, in + picture.Width(), row_at(y), [](TColor32 c) { return c | 0xFF000000u; });
            }
        }
        if (rows_ready) rows_ready(first, end);
    }
    if (!decoder) return;
    decoder->Finish();
    state_->warning = decoder->Warning();
}

const std::string& TJPEGImage::Warning() const
{
    return state_->warning;
}

void TJPEGImage::Assign(const TBitmap32* picture)
{
    state_->picture.Assign(picture);
    state_->has_picture = true;
    state_->data.clear();
    state_->data.shrink_to_fit();
    state_->file.reset();
    state_->stream_decoder.reset();
    state_->frame = {};
    state_->metadata.clear();
    state_->width = state_->picture.Width();
    state_->height = state_->picture.Height();
}

std::vector<std::uint8_t> TJPEGImage::SaveToMemory()
{
    if (state_->has_picture) {
        const TBitmap32& picture = state_->picture;
        if (picture.Empty()) throw ENothingToSave();
        JPEGEncoder encoder(picture.Width(), picture.Height(), state_->settings.compression_quality);
        encoder.WriteRows(picture.Bits(), picture.Height());
        return encoder.Finish();
    }
    if (state_->file) {
        std::vector<std::uint8_t> data(std::size_t{1} << 16);
        std::size_t used = 0;
        state_->file->Rewind();
        while (const std::size_t got = state_->file->Read(std::span(data).subspan(used))) {
            used += got;
            if (used == data.size()) data.resize(data.size() * 2);
        }
        data.resize(used);
        return data;
    }
    if (state_->data.empty()) throw ENothingToSave();
    return state_->data;
}

void TJPEGImage::SaveToFile(const std::filesystem::path& path)
{
    WriteFileSafely(path, SaveToMemory());
}
