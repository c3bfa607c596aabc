#include "jpeg/JpegImage.h"

#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/McuRowIndex.h"
#include "jpeg/OrderedStrips.h"
#include "jpeg/RestartStrips.h"
#include "jpeg/RowParts.h"

#include <algorithm>
#include <limits>
#include <new>
#include <memory>
#include <thread>

ENothingToSave::ENothingToSave() : Exception("There is no picture to save") {}

namespace {

TJPEGDefaults defaults;

// The most of a stream's first bytes kept while its header is read, for holding it whole later:
// a photo's metadata markers, its tables and a little of its data.
constexpr std::size_t most_stream_head_bytes = std::size_t{1} << 20;

// How DecodeBandsInParts makes the rows wanted.
struct PartsPlan {
    enum class Way {
        nothing,    // no row is wanted
        all_bands,  // as DecodeBands, the bands above the wanted rows dropped
        in_parts,   // a decoder a part, each passing over the rows above it (RowParts)
    } way;
    std::int32_t first_row;  // the first row wanted, on a band's edge
    int parts = 1;
};

// `splittable`: more than one decoder may read the rows (not a stream, nor data that libjpeg
// holds whole, nor a picture assigned).
PartsPlan PlanParts(std::int32_t width, std::int32_t height, std::int32_t first_row, bool splittable, int cores)
{
    using Way = PartsPlan::Way;
    first_row = std::max(first_row, 0) / band_rows * band_rows;
    if (first_row >= height && height > 0) return {Way::nothing, first_row};
    const int parts = PartsThatPay(height, first_row, cores);
    if (width <= 0 || !splittable || (parts == 1 && first_row == 0)) return {Way::all_bands, first_row};
    return {Way::in_parts, first_row, parts};
}

// Where the file cannot be read a second time, its rows take one decoder.
PartsPlan WithOneReader(PartsPlan plan)
{
    plan.way = plan.first_row == 0 ? PartsPlan::Way::all_bands : PartsPlan::Way::in_parts;
    plan.parts = 1;
    return plan;
}

// A second reader of the open file; none where its name is gone, or names another file by now,
// while the open file reads as loaded.
std::unique_ptr<FileReader> OpenAgainUnchanged(const FileReader& file)
{
    std::unique_ptr<FileReader> again;
    try {
        again = file.OpenAgain();
    } catch (const EFOpenError&) {
    }
    if (again && again->Stamp() != file.Stamp()) again.reset();
    return again;
}

// The most bytes of a file that decoding it in strips may hold. A file far larger than its
// pixels need is no photo to hold: it is read as it comes.
std::uint64_t MostHeldBytes(std::uint64_t max_file_bytes, std::int32_t width, std::int32_t height)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return std::min({max_file_bytes, pixels * 16, std::uint64_t{std::numeric_limits<std::size_t>::max() / 4}});
}

// The file from where it stands to its end, or as much of it as the memory takes.
std::vector<std::uint8_t> ReadWhole(FileReader& file)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(file.Size()));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::size_t used = 0;
    while (used < bytes.size())
        if (const std::size_t got = file.Read(std::span(bytes).subspan(used)); got > 0)
            used += got;
        else
            break;
    bytes.resize(used);
    return bytes;
}

// An ordered decode from a kept index is the second look of work that spreads each band over
// many threads (the outputs of -f): more strips in flight, and longer ones, which pay less for
// their rows of context.
constexpr std::uint64_t kept_index_in_flight_bytes = std::uint64_t{16} << 20;
constexpr int kept_index_most_in_flight = 8;

// Whether the rows may be cut in strips, at restart markers or where an index of the MCU rows
// says: data that libjpeg does not hold whole, of colour (grey rows are quantized, each after the
// one above it).
bool MayCut(const JpegFrame& frame)
{
    return !frame.buffers_whole_image && frame.components.size() >= 3;
}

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
    std::vector<std::uint8_t> stream_head;        // the bytes it read, where it may be held to be cut
    JpegFrame frame;                              // as loaded
    MetadataToKeep keep_metadata = MetadataToKeep::none;
    std::vector<JpegMarker> metadata;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool has_picture = false;  // filled for writing from a picture
    TBitmap32 picture;
    std::string warning;  // of the last decode
    PartsSettings parts;
    // Kept by PrepareIndex, with the file's bytes until its first decode in parts has read them.
    std::unique_ptr<McuRowIndex> index;
    std::vector<std::uint8_t> index_file;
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
    std::vector<std::uint8_t> stream_head;
    if (file ? !file->Empty() : !data.empty()) {
        const bool stream = file && !file->Rewindable();
        auto header =
            std::make_unique<JpegDecoder>(data, file.get(), state_->keep_metadata, stream ? most_stream_head_bytes : 0);
        frame = header->Frame();
        metadata = header->TakeMetadata();
        // A stream that may be cut in strips keeps what its header came in.
        if (MayCut(frame)) stream_head = header->TakeRead();
        header->TakeRead();
        if (stream) stream_decoder = std::move(header);
    } else {
        file.reset();
    }
    state_->stream_decoder = std::move(stream_decoder);
    state_->stream_head = std::move(stream_head);
    state_->data = std::move(data);
    state_->file = std::move(file);
    state_->width = frame.width;
    state_->height = frame.height;
    state_->frame = std::move(frame);
    state_->metadata = std::move(metadata);
    state_->has_picture = false;
    state_->picture.SetSize(0, 0);
    state_->index.reset();
    state_->index_file = {};
}

void TJPEGImage::KeepMetadata(MetadataToKeep keep)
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

const JpegFrame& TJPEGImage::Frame() const
{
    return state_->frame;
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
    Draw([&target](std::int32_t y) { return target.ScanLine(y); },
         [&](std::int32_t first, std::int32_t end) {
             if (rows_ready) rows_ready(first, end);
             return true;
         });
}

void TJPEGImage::DecodeBands(const BandReady& band_ready)
{
    const std::int32_t width = state_->width, height = state_->height;
    if (width <= 0 || height <= 0) return;
    std::vector<TColor32> rows(sizes::pixels(band_rows, width));
    DecodeBandsInto([&](std::int32_t) { return rows.data(); }, band_ready);
}

void TJPEGImage::DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready)
{
    const std::int32_t width = state_->width, height = state_->height;
    if (width <= 0 || height <= 0) return;
    if (DecodeInOrderIfIndexed(band_at, band_ready)) return;
    TColor32* band = nullptr;
    std::int32_t band_first = -1;
    Draw(
        [&](std::int32_t y) {
            if (const std::int32_t first = y / band_rows * band_rows; first != band_first) {
                band = band_at(first);
                band_first = first;
            }
            return band + sizes::pixels(y - band_first, width);
        },
        [&](std::int32_t first, std::int32_t end) { return band_ready(first, end - first, band); });
}

void TJPEGImage::DecodeInPartsWith(PartsSettings settings)
{
    state_->parts = settings;
}

int TJPEGImage::DecodeParts() const
{
    const unsigned threads = state_->parts.threads ? state_->parts.threads : std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(threads, 1u, 256u));
}

bool TJPEGImage::DecodeInStripsIfCut(const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first)
{
    const State& state = *state_;
    if (DecodeParts() < 2 || !MayCut(state.frame) || state.settings.low_colour_screen) return false;
    if (DecodeInKeptIndex(band_ready, first_row)) return true;
    // Strips at restart markers hold the file and their data; from an index, its unstuffed data too.
    const int copies = state.frame.restart_interval != 0 ? 2 : 3;
    const std::vector<std::uint8_t> read = state.file ? ReadWholeIfHeld(copies) : std::vector<std::uint8_t>{};
    if (state.file && read.empty()) return false;
    const std::span<const std::uint8_t> bytes = state.file ? std::span<const std::uint8_t>(read) : state.data;
    const auto same_size = [&](const CutLayout& layout) {
        return layout.width == state.width && layout.height == state.height;
    };
    if (state.frame.restart_interval == 0) {
        // Without markers, strips start where an index of the MCU rows says.
        const std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(bytes);
        if (!index || !same_size(index->Layout())) return false;
        state_->warning = DecodeInIndexedStrips(bytes, *index, DecodeParts(), band_ready, first_row, wanted_first);
        return true;
    }
    const std::optional<RestartLayout> layout = FindRestartLayout(bytes);
    if (!layout || !same_size(*layout)) return false;
    state_->warning = DecodeInStrips(bytes, *layout, DecodeParts(), band_ready, first_row, wanted_first);
    return true;
}

std::vector<std::uint8_t> TJPEGImage::ReadWholeIfHeld(int copies) const
{
    const State& state = *state_;
    if (!state.file) return {};
    const std::uint64_t most =
        MostHeldBytes(state.parts.max_file_bytes, state.width, state.height) * 2 / static_cast<unsigned>(copies);
    if (!state.file->Rewindable() || state.file->Size() > most) return {};
    std::unique_ptr<FileReader> file = OpenAgainUnchanged(*state.file);
    if (!file || file->Size() > most) return {};
    return ReadWhole(*file);
}

bool TJPEGImage::MayDecodeInOrder() const
{
    const State& state = *state_;
    // Only where threads were given for it: the window decodes on its one thread.
    return state.parts.threads >= 2 && !state.has_picture && !state.stream_decoder && MayCut(state.frame) &&
           !state.settings.low_colour_screen;
}

bool TJPEGImage::IndexFits(const McuRowIndex& index) const
{
    // Fewer than three strips: not worth the threads.
    return index.Layout().width == state_->width && index.Layout().height == state_->height &&
           OrderedStripStarts(index.Layout(), DecodeParts()).size() >= 4;
}

bool TJPEGImage::PrepareIndex()
{
    HoldStreamIfCut();
    State& state = *state_;
    if (state.index) return true;
    if (!MayDecodeInOrder() || state.frame.restart_interval != 0) return false;
    // Held with the file's bytes until the first decode has read them, and its strips' data.
    std::vector<std::uint8_t> file = state.file ? ReadWholeIfHeld(3) : std::vector<std::uint8_t>{};
    if (state.file && file.empty()) return false;
    std::unique_ptr<McuRowIndex> index =
        McuRowIndex::Prepare(state.file ? std::span<const std::uint8_t>(file) : state.data);
    // The outputs come from a second decode only where the first can reach every row.
    if (!index || !IndexFits(*index) || !index->MayHoldEveryBlock()) return false;
    state.index = std::move(index);
    state.index_file = std::move(file);
    return true;
}

bool TJPEGImage::DecodeInKeptIndex(const PartBandReady& band_ready, std::int32_t first_row)
{
    State& state = *state_;
    if (!state.index || (state.file && state.index_file.empty())) return false;
    // The file's bytes go once read: the strips after this decode come from the index alone.
    const std::vector<std::uint8_t> file = std::exchange(state.index_file, {});
    try {
        state.warning = DecodeInIndexedStrips(state.file ? std::span<const std::uint8_t>(file) : state.data,
                                              *state.index, DecodeParts(), band_ready, first_row);
    } catch (...) {
        state.index.reset();
        throw;
    }
    // A walk that stopped short is made again by the next decode, as without a kept index.
    if (!state.index->Walked()) state.index.reset();
    return true;
}

bool TJPEGImage::DecodeInOrderIfIndexed(const BandAt& band_at, const BandReady& band_ready)
{
    const State& state = *state_;
    if (!MayDecodeInOrder()) return false;
    if (state.frame.restart_interval != 0) {
        const std::vector<std::uint8_t> read = state.file ? ReadWholeIfHeld(2) : std::vector<std::uint8_t>{};
        if (state.file && read.empty()) return false;
        const std::optional<OrderedEnd> end =
            DecodeAtMarkersInOrder(state.file ? std::span<const std::uint8_t>(read) : state.data, state.width,
                                   state.height, DecodeParts(), band_at, band_ready);
        if (end) state_->warning = end->warning;
        return end.has_value();
    }
    std::unique_ptr<McuRowIndex> made;
    if (!state.index) {
        made = state.file ? McuRowIndex::PrepareInPlace(ReadWholeIfHeld(2)) : McuRowIndex::Prepare(state.data);
        if (!made || !IndexFits(*made)) return false;
    }
    McuRowIndex& index = state.index ? *state.index : *made;
    state_->warning.clear();
    const OrderedEnd end = state.index ? DecodeIndexedInOrder(index, DecodeParts(), band_at, band_ready,
                                                              kept_index_in_flight_bytes, kept_index_most_in_flight)
                                       : DecodeIndexedInOrder(index, DecodeParts(), band_at, band_ready);
    state_->warning = end.warning;
    if (!end.walk_stopped) return true;
    // The rest by one decoder of the file, which meets its data as a decode of the whole does.
    std::unique_ptr<JpegDecoder> decoder = NewDecoder(state.file.get());
    decoder->Start(false);
    if (end.rows_done > 0) decoder->SkipRows(end.rows_done);
    for (std::int32_t first = end.rows_done; first < state.height; first += band_rows) {
        const std::int32_t rows = std::min(band_rows, state.height - first);
        TColor32* band = band_at(first);
        decoder->ReadRows(first, first + rows,
                          [&](std::int32_t y) { return band + sizes::pixels(y - first, state.width); });
        if (!band_ready(first, rows, band)) {
            state_->warning = decoder->Warning();
            return true;
        }
    }
    decoder->Finish();
    state_->warning = decoder->Warning();
    return true;
}

void TJPEGImage::HoldStreamIfCut()
{
    State& state = *state_;
    std::vector<std::uint8_t> bytes = std::exchange(state.stream_head, {});
    if (bytes.empty() || !state.stream_decoder || DecodeParts() < 2 || state.settings.low_colour_screen) return;
    const std::uint64_t most = MostHeldBytes(state.parts.max_file_bytes, state.width, state.height);
    bool whole = false;
    while (!whole && bytes.size() <= most) {
        const std::size_t used = bytes.size();
        bytes.resize(used + (std::size_t{1} << 20));
        const std::size_t got = state.file->Read(std::span(bytes).subspan(used));
        bytes.resize(used + got);
        whole = got == 0;
    }
    // The stream's decoder is left behind by what was read past it.
    state.stream_decoder.reset();
    if (!whole) {
        state.stream_decoder = std::make_unique<JpegDecoder>(std::move(bytes), *state.file);
        return;
    }
    state.data = std::move(bytes);
    state.file.reset();
}

void TJPEGImage::DecodeBandsInParts(const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first)
{
    HoldStreamIfCut();
    const bool splittable = !state_->has_picture && !state_->stream_decoder && !state_->frame.buffers_whole_image;
    const auto wanted_from = [&](std::int32_t from) {
        return [&band_ready, from](int part, std::int32_t first, std::int32_t count, const TColor32* rows) {
            return first < from || band_ready(part, first, count, rows);
        };
    };
    state_->warning.clear();
    if (splittable && first_row < state_->height &&
        DecodeInStripsIfCut(wanted_from(std::max(first_row, 0) / band_rows * band_rows), first_row, wanted_first))
        return;
    PartsPlan plan = PlanParts(state_->width, state_->height, first_row, splittable, DecodeParts());
    // A reader of the open file for each part but the first.
    std::vector<std::unique_ptr<FileReader>> part_files;
    for (int part = 1; part < plan.parts && state_->file; ++part) {
        part_files.push_back(OpenAgainUnchanged(*state_->file));
        if (!part_files.back()) {
            part_files.clear();
            plan = WithOneReader(plan);
        }
    }
    const auto wanted_only = wanted_from(plan.first_row);
    if (plan.way == PartsPlan::Way::all_bands)
        return DecodeBands([&](std::int32_t first, std::int32_t count, const TColor32* rows) {
            return wanted_only(0, first, count, rows);
        });
    if (plan.way == PartsPlan::Way::nothing) return;

    std::unique_ptr<JpegDecoder> upper = NewDecoder(state_->file.get());
    upper->Start(state_->settings.low_colour_screen);
    if (upper->Quantizes()) {
        // Dithering carries from each row to the next: no row is passed over.
        state_->warning = DecodeRowParts(
            {0, state_->height}, state_->width, [&](int) { return std::move(upper); }, wanted_only);
        return;
    }
    state_->warning = DecodeRowParts(
        PartStarts(state_->height, plan.first_row, plan.parts), state_->width,
        [&](int part) {
            if (part == 0) return std::move(upper);
            std::unique_ptr<JpegDecoder> decoder =
                NewDecoder(state_->file ? part_files[static_cast<std::size_t>(part - 1)].get() : nullptr);
            decoder->Start(state_->settings.low_colour_screen);
            return decoder;
        },
        band_ready);
}

std::unique_ptr<JpegDecoder> TJPEGImage::NewDecoder(FileReader* file) const
{
    // A file that changed since it was loaded would not fit what was planned for it: the rows
    // made for it, and the memory that its frame was allowed.
    const auto changed = [] { return EJPEG(EJPEG::Own{}, EJPEG::changed, "The JPEG file changed while it was read"); };
    if (file && file->Rewindable() && file->StampNow() != state_->file->Stamp()) throw changed();
    auto decoder = std::make_unique<JpegDecoder>(state_->data, file);
    if (decoder->Frame() != state_->frame) throw changed();
    return decoder;
}

void TJPEGImage::Draw(const RowAt& row_at, const RowsDone& rows_done)
{
    std::unique_ptr<JpegDecoder> decoder;
    state_->warning.clear();
    if (state_->stream_decoder) {
        decoder = std::move(state_->stream_decoder);  // a stream is read once
    } else if (!state_->has_picture) {
        decoder = NewDecoder(state_->file.get());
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
        if (!rows_done(first, end)) {
            // The rest of the data is left unread: nothing is checked of it.
            if (decoder) state_->warning = decoder->Warning();
            return;
        }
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
    state_->stream_head.clear();
    state_->frame = {};
    state_->metadata.clear();
    state_->index.reset();
    state_->index_file = {};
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
