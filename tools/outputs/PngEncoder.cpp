#include "tools/outputs/PngEncoder.h"

#include "base/Errors.h"
#include "tools/outputs/PngPieces.h"

#include <algorithm>
#include <string_view>
#include <vector>

// The PNG container is a few fixed chunks, written here; the image data, one zlib stream, is
// what takes the time: it is deflated in pieces on several threads at once (PngPieces.h).
// libpng deflates on one thread only.

namespace {

constexpr std::size_t piece_bytes = std::size_t{1} << 19;  // of filtered image data
constexpr std::size_t deflate_window = std::size_t{1} << 15;

void PutBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void WriteChunk(const ByteSink& sink, std::string_view type, const Bytes& data, uLong crc)
{
    Bytes head;
    PutBigEndian(head, static_cast<std::uint32_t>(data.size()));
    head.insert(head.end(), type.begin(), type.end());
    sink(head);
    sink(data);
    Bytes tail;
    PutBigEndian(tail, static_cast<std::uint32_t>(crc));
    sink(tail);
}

void WriteChunk(const ByteSink& sink, std::string_view type, const Bytes& data)
{
    WriteChunk(sink, type, data, ChunkCrc(type, data));
}

// The photo's colour profile, named and deflated as the format wants it.
Bytes ProfileChunk(const std::vector<std::uint8_t>& profile)
{
    static constexpr std::string_view name("ICC profile\0\0", 13);  // then compression method 0
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    Bytes chunk(name.begin(), name.end());
    chunk.resize(name.size() + size);
    if (compress2(chunk.data() + name.size(), &size, profile.data(), static_cast<uLong>(profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw EOutOfMemory("Out of memory");
    chunk.resize(name.size() + size);
    return chunk;
}

// Rows are filtered and deflated as suits them: photos compress best after the Up filter (each
// byte less the one above it), masks, long runs of one level, as they are with run-length
// matching, which is faster still. A mask of two levels takes a bit a pixel, eight times less
// to deflate; the Up filter makes its rows larger.
constexpr std::uint8_t no_filter = 0, up_filter = 2;

// The rows in bytes. The sizes come as arguments: read from the encoder's members, they would be
// read again after every byte stored (a byte may alias anything), and the loops not vectorised.

// The row as 8-bit RGB, each byte less the one above it; `above` holds the row above, unfiltered,
// and then this one.
void FilterUp(const TColor32* row, std::size_t width, std::uint8_t* above, std::uint8_t* out)
{
    for (std::size_t x = 0; x < width; ++x, out += 3, above += 3) {
        const std::uint8_t red = static_cast<std::uint8_t>(RedOf32(row[x]));
        const std::uint8_t green = static_cast<std::uint8_t>(GreenOf32(row[x]));
        const std::uint8_t blue = static_cast<std::uint8_t>(BlueOf32(row[x]));
        out[0] = static_cast<std::uint8_t>(red - above[0]);
        out[1] = static_cast<std::uint8_t>(green - above[1]);
        out[2] = static_cast<std::uint8_t>(blue - above[2]);
        above[0] = red;
        above[1] = green;
        above[2] = blue;
    }
}

// The same as 8-bit RGBA.
void FilterUpWithAlpha(const TColor32* row, std::size_t width, std::uint8_t* above, std::uint8_t* out)
{
    for (std::size_t x = 0; x < width; ++x, out += 4, above += 4) {
        const std::uint8_t rgba[4] = {
            static_cast<std::uint8_t>(RedOf32(row[x])), static_cast<std::uint8_t>(GreenOf32(row[x])),
            static_cast<std::uint8_t>(BlueOf32(row[x])), static_cast<std::uint8_t>(row[x] >> 24)};
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<std::uint8_t>(rgba[i] - above[i]);
            above[i] = rgba[i];
        }
    }
}

// A mask's row as 8-bit grey levels.
void GreyLevels(const TColor32* row, std::size_t width, std::uint8_t* out)
{
    for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(BlueOf32(row[x]));
}

// A hard mask's row, eight pixels to a byte, the leftmost in the highest bit, set in range; the
// last byte padded with zeros. `levels` holds a byte for each pixel, to a whole byte. One bit
// holds no other level: a mask with one is refused, not changed.
void PackBits(const TColor32* row, std::size_t width, std::uint8_t* levels, std::uint8_t* out)
{
    // A byte for each pixel first, 0 or 1, in a loop that compilers vectorise.
    unsigned other_levels = 0;
    for (std::size_t x = 0; x < width; ++x) {
        other_levels |= static_cast<unsigned>(row[x] != mask_white) & static_cast<unsigned>(row[x] != mask_black);
        levels[x] = static_cast<std::uint8_t>(row[x] & 1u);
    }
    if (other_levels) throw Exception("PNG: a mask of two levels holds another level");
    // Then eight at once: the multiplication moves byte k's bit to bit 63 - k, and no two of
    // its partial products meet.
    for (std::size_t i = 0; i < (width + 7) / 8; ++i, levels += 8) {
        std::uint64_t eight = 0;
        for (std::size_t k = 0; k < 8; ++k) eight |= std::uint64_t{levels[k]} << (8 * k);
        out[i] = static_cast<std::uint8_t>((eight * 0x8040201008040201u) >> 56);
    }
}

class PngEncoder : public RowEncoder {
public:
    PngEncoder(std::int32_t width, std::int32_t height, ImageKind kind, ByteSink sink, const threads::AnyStart& start,
               const std::vector<std::uint8_t>& profile)
        : sink_(std::move(sink)),
          width_(static_cast<std::size_t>(width)),
          height_(height),
          kind_(kind),
          picture_(kind == ImageKind::picture || kind == ImageKind::picture_with_alpha),
          row_bytes_(kind == ImageKind::picture_with_alpha ? 4 * width_
                     : kind == ImageKind::picture          ? 3 * width_
                     : kind == ImageKind::mask             ? width_
                                                           : (width_ + 7) / 8),
          queue_(picture_ ? Z_DEFAULT_STRATEGY : Z_RLE,
                 static_cast<std::uint64_t>(row_bytes_ + 1) * static_cast<std::uint64_t>(height) > piece_bytes, start),
          previous_(picture_ ? row_bytes_ : 0, 0),
          levels_(kind == ImageKind::hard_mask ? 8 * row_bytes_ : 0, 0)
    {
        static const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes header;
        PutBigEndian(header, static_cast<std::uint32_t>(width));
        PutBigEndian(header, static_cast<std::uint32_t>(height));
        const std::uint8_t bit_depth = kind == ImageKind::hard_mask ? 1 : 8;
        const std::uint8_t colour_type = kind == ImageKind::picture_with_alpha ? 6  // RGBA
                                         : picture_                            ? 2  // RGB
                                                                               : 0;                            // grey
        header.insert(header.end(), {bit_depth, colour_type, 0, 0, 0});
        sink_(signature);
        WriteChunk(sink_, "IHDR", header);
        if (!profile.empty()) WriteChunk(sink_, "iCCP", ProfileChunk(profile));
        StartPiece();
    }

    void WriteRows(const TColor32* rows, std::int32_t count) override
    {
        for (std::int32_t y = 0; y < count; ++y, rows += width_) {
            Bytes& input = piece_->input;
            const std::size_t at = input.size();
            input.resize(at + 1 + row_bytes_);
            std::uint8_t* out = input.data() + at;
            *out++ = picture_ ? up_filter : no_filter;
            if (kind_ == ImageKind::picture_with_alpha)
                FilterUpWithAlpha(rows, width_, previous_.data(), out);
            else if (kind_ == ImageKind::picture)
                FilterUp(rows, width_, previous_.data(), out);
            else if (kind_ == ImageKind::mask)
                GreyLevels(rows, width_, out);
            else
                PackBits(rows, width_, levels_.data(), out);
            // The last piece, never empty, is the one that Finish ends the stream with.
            if (++rows_done_ < height_ && input.size() >= piece_bytes) {
                Bytes dictionary(input.end() - static_cast<std::ptrdiff_t>(std::min(deflate_window, input.size())),
                                 input.end());
                queue_.Add(std::move(piece_), [this](std::unique_ptr<Piece> done) { Take(std::move(done)); });
                StartPiece();
                piece_->dictionary = std::move(dictionary);
            }
        }
    }

    void Finish() override
    {
        piece_->last = true;
        const auto take = [this](std::unique_ptr<Piece> done) { Take(std::move(done)); };
        queue_.Add(std::move(piece_), take);
        queue_.Finish(take);
        // The zlib stream's check value, in a chunk of its own since it is known only now.
        Bytes check;
        PutBigEndian(check, static_cast<std::uint32_t>(adler_));
        WriteChunk(sink_, "IDAT", check);
        WriteChunk(sink_, "IEND", {});
    }

private:
    void StartPiece()
    {
        if (spare_) {
            piece_ = std::move(spare_);
            piece_->Reuse();
        } else {
            piece_ = std::make_unique<Piece>();
            piece_->input.reserve(piece_bytes + row_bytes_ + 1);
        }
        piece_->first = pieces_started_++ == 0;
    }

    void Take(std::unique_ptr<Piece> piece)
    {
        adler_ = adler32_combine(adler_, piece->adler, static_cast<z_off_t>(piece->input.size()));
        WriteChunk(sink_, "IDAT", piece->deflated, piece->crc);
        spare_ = std::move(piece);
    }

    ByteSink sink_;
    std::size_t width_;
    std::int32_t height_;
    ImageKind kind_;
    bool picture_;
    std::size_t row_bytes_;
    PieceQueue queue_;
    std::vector<std::uint8_t> previous_;  // the row above, unfiltered
    std::vector<std::uint8_t> levels_;    // a hard mask's row, a byte a pixel, zeros to a whole byte
    std::unique_ptr<Piece> piece_, spare_;
    std::size_t pieces_started_ = 0;
    std::int32_t rows_done_ = 0;
    uLong adler_ = 1;
};

}  // namespace

std::unique_ptr<RowEncoder> MakePngEncoder(std::int32_t width, std::int32_t height, ImageKind kind, ByteSink sink,
                                           const threads::AnyStart& start, const std::vector<std::uint8_t>& profile)
{
    return std::make_unique<PngEncoder>(width, height, kind, std::move(sink), start, profile);
}
