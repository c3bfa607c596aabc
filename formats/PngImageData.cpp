#include "formats/PngImageData.h"

#include "base/Sizes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t input_piece = 1 << 16;
// Threads that inflate at most, the reader of the pieces with its helpers: on 15 cores, with the
// unfiltering and the tool's threads beside them, the 24-megapixel photo's -s took 55 ms with 9
// against 73 with 6; 12 were no faster, and the pieces held ahead grow with the helpers.
constexpr unsigned most_inflating = 9;

std::uint32_t BigEndian(const std::uint8_t* b)
{
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

EImageRead Damaged(const std::string& what)
{
    return EImageRead("damaged PNG file: " + what);
}

}  // namespace

PngImageData::PngImageData(ByteInput& input, std::uint32_t first_length, std::size_t row_bytes, std::int32_t rows,
                           unsigned threads, const threads::AnyStart& start)
    : input_(input),
      inflater_([this] { return Pull(); }, std::min(std::max(threads, 2u) - 1, most_inflating)),
      in_(input_piece),
      chunk_left_(first_length),
      chunk_crc_(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)),
      rows_(
          row_bytes, static_cast<std::size_t>(rows),
          [this](std::size_t index, auto bytes, bool last) { Fill(index, bytes, last); }, threads > 1, start)
{
}

void PngImageData::Fill(std::size_t index, std::span<std::uint8_t> rows, bool last)
{
    try {
        if (index == 0) {
            const int method = HeaderByte(), flags = HeaderByte();
            if (method < 0 || flags < 0) throw Damaged("Not enough image data");
            if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0)
                throw Damaged("IDAT: incorrect header check");
        }
        if (inflater_.Read(rows) < rows.size()) throw Damaged("Not enough image data");
        if (last) FinishStream();
    } catch (const EInflate& error) {
        throw Damaged(std::string("IDAT: ") + error.what());
    }
}

// Past the rows, the stream must end, and its trailer follow, before the chunks do; data past
// the rows is let be, unread, with its adler32 unchecked. The chunk where the reading stops has
// its CRC checked.
void PngImageData::FinishStream()
{
    std::uint8_t past_the_rows = 0;
    if (inflater_.Read(std::span(&past_the_rows, 1)) == 0) {
        if (!inflater_.Ended()) throw Damaged("Not enough image data");
        std::uint32_t trailer = 0;
        for (int i = 0; i < 4; ++i) {
            const int byte = inflater_.NextByte();
            if (byte < 0) throw Damaged("Not enough image data");
            trailer = trailer << 8 | static_cast<std::uint32_t>(byte);
        }
        if (trailer != inflater_.Adler()) throw Damaged("IDAT: incorrect data check");
    }
    if (chunks_ended_) return;  // the trailer ended the chunks' data exactly
    while (chunk_left_ > 0) NextInput();
    std::array<std::uint8_t, 4> crc{};
    ReadExactly(crc);
    if (BigEndian(crc.data()) != chunk_crc_) throw Damaged("IDAT: CRC error");
}

int PngImageData::HeaderByte()
{
    if (pending_.empty()) pending_ = NextInput();
    if (pending_.empty()) return -1;
    const int byte = pending_[0];
    pending_ = pending_.subspan(1);
    return byte;
}

std::span<const std::uint8_t> PngImageData::Pull()
{
    if (!pending_.empty()) return std::exchange(pending_, {});
    return NextInput();
}

std::span<const std::uint8_t> PngImageData::NextInput()
{
    while (chunk_left_ == 0) {
        if (chunks_ended_) return {};
        std::array<std::uint8_t, 12> crc_and_header{};
        ReadExactly(crc_and_header);
        if (BigEndian(crc_and_header.data()) != chunk_crc_) throw Damaged("IDAT: CRC error");
        if (std::memcmp(crc_and_header.data() + 8, "IDAT", 4) != 0) {
            chunks_ended_ = true;
            return {};
        }
        chunk_left_ = BigEndian(crc_and_header.data() + 4);
        if (chunk_left_ > 0x7FFFFFFFu) throw Damaged("PNG unsigned integer out of range");
        chunk_crc_ = crc32(0, crc_and_header.data() + 8, 4);
    }
    const std::size_t length = std::min<std::size_t>(chunk_left_, in_.size());
    ReadExactly(std::span(in_).first(length));
    chunk_crc_ = crc32(chunk_crc_, in_.data(), static_cast<uInt>(length));
    chunk_left_ -= static_cast<std::uint32_t>(length);
    return std::span(in_).first(length);
}

void PngImageData::ReadExactly(std::span<std::uint8_t> bytes)
{
    for (std::size_t got = 0; got < bytes.size();) {
        const std::size_t n = input_.Read(bytes.subspan(got));
        if (n == 0) throw EImageRead("the PNG file is cut short");
        got += n;
    }
}
