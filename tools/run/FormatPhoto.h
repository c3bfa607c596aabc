// A photo in one of the formats that formats/ reads (PNG, TIFF, WebP, HEIC, AVIF), as InputPhoto
// takes it: its facts, the metadata markers that its JPEG outputs carry, and its stored rows
// band by band, opaque, a file read again from its start at each reading.
#pragma once

#include "formats/ImageReader.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The first bytes of `input`, which is left at its start again: as many as its first piece
// holds, enough to tell a format.
std::vector<std::uint8_t> PeekFirstBytes(FileReader& input);

class FormatPhoto {
public:
    // Reads the headers and metadata from `input`, at its start. Frames of more than max_pixels
    // (a PNG's: as large as a JPEG's, where its rows come band by band) and inputs longer than
    // such a frame needs are refused. Raises EImageRead or EFileError.
    FormatPhoto(std::unique_ptr<FileReader> input, std::uint64_t max_pixels);

    const ImageInfo& Info() const { return reader_->Info(); }
    // The photo's share of the cores (see ImageReader::ShareCores), at each reading.
    void ShareCores(unsigned threads);

    // Stored rows, band by band; a pixel with alpha has its colour composited over white, and
    // keeps its alpha for the outputs that keep it. Once band_ready
    // returns false no band follows. A stream cannot be read a second time (EFileError).
    void DecodeBands(const BandReady& band_ready);
    // As DecodeBands, each band decoded into the room that band_at gives it.
    void DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready);

private:
    void Open();

    std::unique_ptr<FileReader> input_;
    ReadLimits limits_;
    std::unique_ptr<ImageReader> reader_;
    unsigned threads_ = 0;
    bool read_ = false;  // the reader gave rows: the next reading starts the file again
};

using MetadataWarn = std::function<void(const std::string& text)>;
// The EXIF block, the XMP packet and the ICC profile as the APP1 and APP2 markers of a JPEG
// file; a block too large for a marker is left out with a warning.
std::vector<JpegMarker> MetadataMarkers(const ImageInfo& info, const MetadataWarn& warn);
