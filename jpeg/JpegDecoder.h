// Decodes a JPEG stream, held in memory or read from a file piece by piece, into TColor32 rows
// (alpha 255), with the settings of the program: floating-point DCT, fancy upsampling, block
// smoothing, greyscale (and colour on a low-colour screen) through the one-pass quantizer.
// Progressive files of more than max_jpeg_scans scans are refused. Portable.
#pragma once

#include "engine/pixels/Color32.h"
#include "files/FileData.h"
#include "jpeg/JpegMetadata.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What the frame header says that decides the size of the image and the memory that decoding
// takes. A file whose frame says otherwise than when it was loaded no longer fits what was
// planned for it.
struct JpegFrame {
    std::int32_t width = 0, height = 0;  // at most 65500 by libjpeg's own limit
    // True when libjpeg holds the whole image's coefficients while decoding (progressive files,
    // and sequential ones whose components come in separate scans): a few bytes per pixel.
    bool buffers_whole_image = false;
    int colour_space = 0;                        // of the stored data, libjpeg's J_COLOR_SPACE
    int restart_interval = 0;                    // MCUs between restart markers, 0 for none
    std::vector<std::array<int, 3>> components;  // identifier, horizontal and vertical sampling
    bool operator==(const JpegFrame&) const = default;
};

class JpegDecoder {
public:
    // Reads the frame header from `data`, or from the start of `file` when given: only as much
    // of the file is read as the decoding needs (libjpeg reads nothing past the end-of-image
    // marker). The metadata markers that `keep` asks for are kept for TakeMetadata(), within
    // max_metadata_bytes. Raises EJPEG, or EFOpenError when the file cannot be read.
    explicit JpegDecoder(std::span<const std::uint8_t> data, FileReader* file = nullptr,
                         MetadataToKeep keep = MetadataToKeep::none, std::size_t keep_read = 0);
    // A stream's decoder, from `head`, the bytes of it read before, then the rest of it from
    // where `rest` stands.
    JpegDecoder(std::vector<std::uint8_t> head, FileReader& rest);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    const JpegFrame& Frame() const;
    // The markers kept before the first scan, in file order, bytes unchanged; handed over once,
    // so that they are not held twice.
    std::vector<JpegMarker> TakeMetadata();
    // Every byte read from `file` so far, where no more than `keep_read` were: for a stream, the
    // start of it to hold. Handed over once; no more are kept after that.
    std::vector<std::uint8_t> TakeRead();

    // Starts decoding; low_colour quantizes colour images to at most 236 colours. Raises EJPEG.
    void Start(bool low_colour);
    // Decodes rows [first, end), following on from the rows before, into row_at(y) (Width()
    // pixels each). Raises EJPEG; the rows decoded before the error stay where they went.
    void ReadRows(std::int32_t first, std::int32_t end, const std::function<TColor32*(std::int32_t y)>& row_at);
    // Passes over the next `count` rows without making their pixels (the data is read all the
    // same); the rows after them come out as they would have. Not once Quantizes(). Raises EJPEG.
    void SkipRows(std::int32_t count);
    // Whether the rows are quantized to a palette, once started: then each row depends on the
    // rows before it.
    bool Quantizes() const;
    // Checks the rest of the stream, once every row was read. Raises EJPEG.
    void Finish();
    // libjpeg's text for the first warning so far (data it worked around), or empty.
    std::string Warning() const;

private:
    void ReadHeader(MetadataToKeep keep);

    struct State;
    std::unique_ptr<State> state_;
};
