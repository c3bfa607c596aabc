// Decoding one strip's stream, and the text of a whole decode's first warning.
#include "base/Sizes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/RestartStrips.h"

#include <algorithm>
#include <atomic>

namespace {

// Decodes a strip's stream with `read`, given the decoder past the rows before the strip's first;
// returns the decoder's warning.
template <typename Read>
std::string DecodeStripWith(std::span<const std::uint8_t> file, const StripStream& strip, std::int32_t height,
                            const Read& read)
{
    if (strip.rows <= 0) return {};
    JpegDecoder decoder(strip.bytes.empty() ? file : std::span<const std::uint8_t>(strip.bytes));
    decoder.Start(false);
    if (strip.skip_rows > 0) decoder.SkipRows(strip.skip_rows);
    // The other strips end in the context row below them, which their streams cut short.
    if (read(decoder) && strip.first_row + strip.rows == height) decoder.Finish();
    return decoder.Warning();
}

}  // namespace

std::string DecodeStrip(std::span<const std::uint8_t> file, const StripStream& strip, std::int32_t width,
                        std::int32_t height, int part, const PartBandReady& band_ready, std::atomic<bool>& stop)
{
    return DecodeStripWith(file, strip, height, [&](JpegDecoder& decoder) {
        std::vector<TColor32> rows(sizes::product(static_cast<std::uint64_t>(width), band_rows));
        for (std::int32_t done = 0; done < strip.rows && !stop.load(std::memory_order_relaxed);) {
            const std::int32_t count = std::min(band_rows, strip.rows - done);
            const std::int32_t first = strip.skip_rows + done;
            decoder.ReadRows(first, first + count, [&](std::int32_t y) {
                return rows.data() +
                       sizes::product(static_cast<std::uint64_t>(y - first), static_cast<std::uint64_t>(width));
            });
            if (!band_ready(part, strip.first_row + done, count, rows.data())) stop = true;
            done += count;
        }
        return !stop;
    });
}

std::string DecodeStripInto(std::span<const std::uint8_t> file, const StripStream& strip, std::int32_t width,
                            std::int32_t height, TColor32* rows)
{
    return DecodeStripWith(file, strip, height, [&](JpegDecoder& decoder) {
        decoder.ReadRows(strip.skip_rows, strip.skip_rows + strip.rows,
                         [&](std::int32_t y) { return rows + sizes::pixels(y - strip.skip_rows, width); });
        return true;
    });
}

std::string WholeDecodeWarning(std::span<const std::uint8_t> file, const CutLayout& layout)
{
    // A strip's text names its markers as numbered again: the file is read through once more, as
    // a whole, for the text of the file's own first warning.
    JpegDecoder whole(file);
    whole.Start(false);
    whole.SkipRows(layout.height - 1);
    std::vector<TColor32> last_row(static_cast<std::size_t>(layout.width));
    whole.ReadRows(layout.height - 1, layout.height, [&](std::int32_t) { return last_row.data(); });
    whole.Finish();
    return whole.Warning();
}
