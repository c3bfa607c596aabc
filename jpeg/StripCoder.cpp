/*
 * Splits one strip's JPEG data into the blocks of its first MCU and the bits after them, so that a
 * writer can join strips with new DC predictions. Code encodes the strip, then its first and its
 * last MCU alone, and reads those two back as coefficients. Coding the first MCU again gives its
 * length in bits, where the cut starts; coding the last block's AC codes again tells the padding
 * at the end from code. Both hold only while Tables has the codes that the encoder writes.
 */
#include "jpeg/StripCoder.h"

#include "jpeg/JpegErrorFrame.h"

#include <algorithm>
#include <bit>

namespace strips {

namespace {

// A compressor set up as the encoder sets one up, for its tables alone.
struct TableSource {
    // Zeroed, so that the destructor finds nothing to free if jpeg_create_compress never ran.
    jpeg_compress_struct info{};
    jpeg_frame::ErrorManager errors{};

    TableSource()
    {
        jpeg_frame::InitErrors(errors);
        info.err = &errors.pub;
    }
    ~TableSource() { jpeg_destroy_compress(&info); }
    TableSource(const TableSource&) = delete;
    TableSource& operator=(const TableSource&) = delete;
};

// The entropy-coded data of a stream of one scan, 0xFF00 back to 0xFF: from after the SOS
// segment to the EOI at the end.
void EntropyData(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& data)
{
    // Past the two bytes of SOI. A segment's big-endian length counts its own two bytes but not
    // the marker's, hence the 2 added: length bytes 00 11 are 17, and the next marker is 19 bytes
    // on.
    std::size_t at = 2;
    while (at + 4 <= stream.size() && stream[at + 1] != 0xDA)
        at += 2 + (std::size_t{stream[at + 2]} << 8 | stream[at + 3]);
    if (at + 4 > stream.size() || stream.size() < 2) throw EJPEG(JERR_NO_SOI);
    const std::size_t start = at + 2 + (std::size_t{stream[at + 2]} << 8 | stream[at + 3]), end = stream.size() - 2;
    data.clear();
    for (std::size_t i = start; i < end; ++i) {
        data.push_back(stream[i]);
        // The zero stuffed after a 0xFF is dropped: FF 00 3A becomes FF 3A. Left in, it would
        // shift the bit positions that Code cuts at.
        if (stream[i] == 0xFF) ++i;
    }
}

baseline::HuffmanCodes CodesOf(const JHUFF_TBL& table)
{
    return baseline::CodesOf(std::span<const std::uint8_t, 17>(table.bits),
                             std::span<const std::uint8_t, 256>(table.huffval));
}

}  // namespace

Tables Tables::Standard(int sampling)
{
    TableSource source;
    jpeg_frame::Call(source.errors, [&source] {
        jpeg_create_compress(&source.info);
        source.info.input_components = 4;
        // jpeg_set_defaults derives the components and their table numbers from the colour space,
        // so it must be set first.
        source.info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&source.info);
    });
    Tables tables;
    const LumaSampling luma = LumaSamplingOf(sampling);
    for (int ci = 0; ci < 3; ++ci) {
        const jpeg_component_info& component = source.info.comp_info[ci];
        const JHUFF_TBL* dc_table = source.info.dc_huff_tbl_ptrs[component.dc_tbl_no];
        const JHUFF_TBL* ac_table = source.info.ac_huff_tbl_ptrs[component.ac_tbl_no];
        if (!dc_table || !ac_table) throw EJPEG(JERR_NO_HUFF_TABLE);
        (ci == 0 ? tables.luma_dc : tables.chroma_dc) = CodesOf(*dc_table);
        (ci == 0 ? tables.luma_ac : tables.chroma_ac) = CodesOf(*ac_table);
        // With luma sampled 2 by 2 this gives 4, 1 and 1: six blocks in an MCU.
        tables.blocks_in_mcu[static_cast<std::size_t>(ci)] = ci == 0 ? luma.horizontal * luma.vertical : 1;
    }
    return tables;
}

std::array<baseline::ComponentCoder, 3> Tables::Coders() const
{
    // The coders point into this object, which must outlive them.
    return {baseline::ComponentCoder{&luma_dc, &luma_ac, 0}, baseline::ComponentCoder{&chroma_dc, &chroma_ac, 0},
            baseline::ComponentCoder{&chroma_dc, &chroma_ac, 0}};
}

// A decompressor kept from strip to strip, that reads the blocks of one MCU back.
struct StripCoder::Reader {
    jpeg_decompress_struct info{};
    jpeg_frame::ErrorManager errors{};

    Reader()
    {
        jpeg_frame::InitErrors(errors);
        info.err = &errors.pub;
        jpeg_frame::Call(errors, [this] { jpeg_create_decompress(&info); });
    }
    ~Reader() { jpeg_destroy_decompress(&info); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

StripCoder::StripCoder(int quality, int sampling, const Tables& tables)
    : encoding_{quality, sampling, {}}, tables_(tables), reader_(std::make_unique<Reader>())
{
}

// Defined here, where Reader is complete, as its unique_ptr needs to delete it.
StripCoder::~StripCoder() = default;

std::vector<std::uint8_t> StripCoder::Encode(const TColor32* pixels, std::size_t stride, std::int32_t columns,
                                             std::int32_t rows) const
{
    JPEGEncoder encoder(columns, rows, encoding_);
    for (std::int32_t row = 0; row < rows; ++row) encoder.WriteRows(pixels + stride * static_cast<std::size_t>(row), 1);
    return encoder.Finish();
}

// Takes the quantised coefficients without an inverse transform, so the blocks are exactly those
// that the encoder coded.
void StripCoder::ReadMcu(const std::vector<std::uint8_t>& stream, std::vector<baseline::Block>& blocks)
{
    blocks.clear();
    jpeg_decompress_struct& info = reader_->info;
    jpeg_frame::Call(reader_->errors, [&] {
        jpeg_abort_decompress(&info);  // after a strip that failed
        // libjpeg reads from the stream's own memory, which must stay alive until the abort below.
        jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        for (int ci = 0; ci < 3; ++ci) {
            const jpeg_component_info& component = info.comp_info[ci];
            const JBLOCKARRAY rows = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[ci], 0,
                                                                  JDIMENSION(component.v_samp_factor), FALSE);
            for (int y = 0; y < component.v_samp_factor; ++y)
                for (int x = 0; x < component.h_samp_factor; ++x) {
                    blocks.emplace_back();
                    std::copy_n(rows[y][x], DCTSIZE2, blocks.back().begin());
                }
        }
        jpeg_abort_decompress(&info);
    });
}

void StripCoder::Code(const TColor32* pixels, std::size_t stride, std::int32_t columns, std::int32_t rows,
                      CodedStrip& coded)
{
    // libjpeg codes the strip; its first and its last MCU, encoded alone, give the blocks that
    // the strip's data starts and ends with, which is all that is read back.
    const LumaSampling luma = LumaSamplingOf(encoding_.sampling);
    const std::int32_t mcu_width = 8 * luma.horizontal, mcu_height = 8 * luma.vertical;
    const std::vector<std::uint8_t> stream = Encode(pixels, stride, columns, rows);
    ReadMcu(Encode(pixels, stride, std::min(columns, mcu_width), std::min(rows, mcu_height)), coded.first_mcu);
    // The last MCU's first column: with MCUs 16 wide, 40 columns give 39 / 16 * 16 = 32 and a last
    // MCU of 8 columns; 48 columns also give 32, and a full one.
    const std::int32_t last_column = (columns - 1) / mcu_width * mcu_width;
    const std::int32_t last_row = (rows - 1) / mcu_height * mcu_height;
    ReadMcu(Encode(pixels + stride * static_cast<std::size_t>(last_row) + static_cast<std::size_t>(last_column), stride,
                   columns - last_column, rows - last_row),
            last_mcu_);

    // The strip's own data codes its first MCU from predictions of zero, as a picture starts.
    std::array<baseline::ComponentCoder, 3> coders = tables_.Coders();
    scratch_.Clear();
    std::size_t block = 0;
    for (std::size_t ci = 0; ci < 3; ++ci)
        for (int i = 0; i < tables_.blocks_in_mcu[ci]; ++i) {
            baseline::CodeBlock(coded.first_mcu[block].data(), coders[ci], scratch_);
            block += 1;
            // Overwritten block by block, so it ends as the DC of the component's last block, from
            // which the next strip's first block is predicted.
            coded.last_dc[ci] = last_mcu_[block - 1][0];
        }
    scratch_.Close();
    const std::uint64_t first_end = scratch_.BitCount();

    // It ends with the last block's AC codes, which hold a 0-bit, then 1-bits up to a byte.
    scratch_.Clear();
    baseline::CodeAc(last_mcu_.back().data(), tables_.chroma_ac, scratch_);
    scratch_.Close();
    EntropyData(stream, data_);
    int data_ones = 0;
    // Counts the 1-bits at the data's end: a byte FF adds 8 and goes on, 7F adds 7 and stops.
    for (auto byte = data_.rbegin(); byte != data_.rend(); ++byte) {
        const int ones = std::countr_one(*byte);
        data_ones += ones;
        if (ones < 8) break;
    }
    // The ones beyond the code's own are padding: 7 at the data's end and 2 at the code's leave 5.
    // Padding only fills up a byte, so a result outside 0 to 7 means that the two do not match.
    const int padding = data_ones - scratch_.TrailingOnes();
    if (padding < 0 || padding > 7) throw Exception("A JPEG strip's data does not end as its last block does");
    coded.rest.Clear();
    // For a strip of a single MCU the two ends meet, and rest stays empty.
    coded.rest.AppendBits(data_, first_end, 8 * std::uint64_t{data_.size()} - std::uint64_t(padding));
    coded.rest.Close();
}

}  // namespace strips
