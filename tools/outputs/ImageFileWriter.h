// Output files of the tool, encoded row by row straight into the file in the format planned
// for it (ImageFormats.h): JPEG as the program saves it, lossless PNG, or WebP (encoded once
// whole; a WebP mask is lossless and carries no profile). A file appears only once
// whole; the standard output gets the bytes as they are made.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "files/FileData.h"
#include "formats/WebpWriter.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/outputs/RowEncoder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class ImageFileWriter {
public:
    // Raises ENothingToSave for an empty image, EFCreateError when the file cannot be created
    // or written. A picture carries `profile` unless it is empty: in JPEG, unless the markers
    // already hold one. A JPEG file is encoded in strips on `jpeg_workers` threads beside the
    // caller's where there are two or more, into the same bytes.
    ImageFileWriter(const OutputFile& file, std::int32_t width, std::int32_t height, ImageKind kind,
                    const JpegEncoding& jpeg = {}, const std::vector<std::uint8_t>& profile = {},
                    WebpSettings webp = {}, std::size_t jpeg_workers = 0);
    ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter&) = delete;
    ImageFileWriter& operator=(const ImageFileWriter&) = delete;

    // `count` rows of the image's width, one after the other in memory, top row first.
    void WriteRows(const TColor32* rows, std::int32_t count);
    // Once every row went in: the file takes its place.
    void Finish();

private:
    std::unique_ptr<SafeFileWriter> file_;  // none for the standard output
    std::unique_ptr<RowEncoder> encoder_;
};

// A whole image into a file.
void WriteImageFile(const OutputFile& file, const TBitmap32& image, ImageKind kind, const JpegEncoding& jpeg = {},
                    const std::vector<std::uint8_t>& profile = {}, const WebpSettings& webp = {},
                    std::size_t jpeg_workers = 0);
