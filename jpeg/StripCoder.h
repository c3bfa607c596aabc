// Private to the JPEG layer: one strip of a picture, whole MCU rows of it or a run of whole MCUs
// along one MCU row, coded as the scan of the whole picture codes it. libjpeg encodes the strip
// as a picture of its own with the same settings; as every block depends only on its own MCU's
// pixels (no smoothing, no restart markers; the right and bottom edges padded alike where the
// strip ends there), its coefficients are those of the whole picture, and only the DC
// predictions carry over from the strip before: every MCU after the first is coded as the
// whole picture codes it. So the strip's first MCU is kept as blocks, for the writer that knows
// the predictions before it, and the bits after it are taken from libjpeg's own data.
#pragma once

#include "engine/pixels/Color32.h"
#include "jpeg/BaselineCoder.h"
#include "jpeg/JpegEncoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace strips {

// The standard tables that every encoder of ours codes with, for each of the three components.
struct Tables {
    baseline::HuffmanCodes luma_dc, luma_ac, chroma_dc, chroma_ac;
    std::array<int, 3> blocks_in_mcu{};    // of each component
    static Tables Standard(int sampling);  // raises EJPEG
    std::array<baseline::ComponentCoder, 3> Coders() const;
};

struct CodedStrip {
    std::vector<baseline::Block> first_mcu;  // its blocks in scan order
    baseline::BitString rest;                // every MCU after the first
    std::array<int, 3> last_dc{};            // each component's, where the strip ends
};

// Codes strips of one picture's settings; one for each thread, as it keeps its decoder from
// strip to strip.
class StripCoder {
public:
    StripCoder(int quality, int sampling, const Tables& tables);
    ~StripCoder();
    StripCoder(const StripCoder&) = delete;
    StripCoder& operator=(const StripCoder&) = delete;

    // `rows` rows of `columns` pixels, each `stride` pixels after the one before; raises EJPEG
    // or std::bad_alloc.
    void Code(const TColor32* pixels, std::size_t stride, std::int32_t columns, std::int32_t rows, CodedStrip& coded);

private:
    std::vector<std::uint8_t> Encode(const TColor32* pixels, std::size_t stride, std::int32_t columns,
                                     std::int32_t rows) const;
    // The blocks of a picture of one MCU, in scan order.
    void ReadMcu(const std::vector<std::uint8_t>& stream, std::vector<baseline::Block>& blocks);

    struct Reader;
    JpegEncoding encoding_;
    const Tables& tables_;
    std::unique_ptr<Reader> reader_;
    std::vector<baseline::Block> last_mcu_;
    baseline::BitString scratch_;
    std::vector<std::uint8_t> data_;
};

}  // namespace strips
