#include "jpeg/StripCoder.h"

#include "jpeg/JpegErrorFrame.h"

#include <algorithm>

namespace strips {

namespace {

// A compressor set up as the encoder sets one up, for its tables alone.
struct TableSource {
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
        tables.blocks_in_mcu[static_cast<std::size_t>(ci)] = ci == 0 ? luma.horizontal * luma.vertical : 1;
    }
    return tables;
}

std::array<baseline::ComponentCoder, 3> Tables::Coders() const
{
    return {baseline::ComponentCoder{&luma_dc, &luma_ac, 0}, baseline::ComponentCoder{&chroma_dc, &chroma_ac, 0},
            baseline::ComponentCoder{&chroma_dc, &chroma_ac, 0}};
}

// A decompressor kept from strip to strip, that reads a strip's coefficients back.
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

StripCoder::~StripCoder() = default;

void StripCoder::Code(const TColor32* pixels, std::size_t stride, std::int32_t columns, std::int32_t rows,
                      CodedStrip& coded)
{
    JPEGEncoder encoder(columns, rows, encoding_);
    for (std::int32_t row = 0; row < rows; ++row) encoder.WriteRows(pixels + stride * static_cast<std::size_t>(row), 1);
    const std::vector<std::uint8_t> stream = encoder.Finish();

    coded.first_mcu.clear();
    coded.rest.Clear();
    std::array<baseline::ComponentCoder, 3> coders = tables_.Coders();
    const LumaSampling luma = LumaSamplingOf(encoding_.sampling);
    jpeg_decompress_struct& info = reader_->info;
    jpeg_frame::Call(reader_->errors, [&] {
        jpeg_abort_decompress(&info);  // after a strip that failed
        jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        const JDIMENSION mcu_columns =
            (info.image_width + 8u * unsigned(luma.horizontal) - 1u) / (8u * unsigned(luma.horizontal));
        const JDIMENSION mcu_rows =
            (info.image_height + 8u * unsigned(luma.vertical) - 1u) / (8u * unsigned(luma.vertical));
        for (JDIMENSION mcu_row = 0; mcu_row < mcu_rows; ++mcu_row) {
            std::array<JBLOCKARRAY, 3> rows_of{};
            for (int ci = 0; ci < 3; ++ci) {
                const JDIMENSION height = JDIMENSION(info.comp_info[ci].v_samp_factor);
                rows_of[std::size_t(ci)] = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                                        arrays[ci], mcu_row * height, height, FALSE);
            }
            for (JDIMENSION column = 0; column < mcu_columns; ++column) {
                for (std::size_t ci = 0; ci < 3; ++ci) {
                    const int across = info.comp_info[ci].h_samp_factor, down = info.comp_info[ci].v_samp_factor;
                    for (int y = 0; y < down; ++y)
                        for (int x = 0; x < across; ++x) {
                            const JCOEF* block = rows_of[ci][y][column * JDIMENSION(across) + JDIMENSION(x)];
                            if (mcu_row == 0 && column == 0) {
                                coded.first_mcu.emplace_back();
                                std::copy_n(block, DCTSIZE2, coded.first_mcu.back().begin());
                                coders[ci].last_dc = block[0];
                            } else {
                                baseline::CodeBlock(block, coders[ci], coded.rest);
                            }
                        }
                }
            }
        }
        jpeg_abort_decompress(&info);
    });
    coded.rest.Close();
    for (std::size_t ci = 0; ci < 3; ++ci) coded.last_dc[ci] = coders[ci].last_dc;
}

}  // namespace strips
