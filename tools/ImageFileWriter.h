// Output files of the tool, encoded row by row straight into the file: JPEG as the program
// saves it, or lossless PNG (8-bit RGB for a picture, 8-bit grey for a mask: its level, 255
// in range, 0 out, the weight on a soft edge). A file appears only once whole.
#pragma once

#include "engine/Bitmap32.h"
#include "files/FileData.h"
#include "jpeg/JpegEncoder.h"

#include <cstdint>
#include <filesystem>
#include <memory>

enum class ImageKind { picture, mask };

class ImageFileWriter {
public:
    // The format that the file name's extension asks for: .jpg and .jpeg, else PNG. Raises
    // ENothingToSave for an empty image, EFCreateError when the file cannot be created.
    ImageFileWriter(const std::filesystem::path& file, std::int32_t width, std::int32_t height, ImageKind kind,
                    const JpegEncoding& jpeg = {});
    ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter&) = delete;
    ImageFileWriter& operator=(const ImageFileWriter&) = delete;

    // `count` rows of the image's width, one after the other in memory, top row first.
    void WriteRows(const TColor32* rows, std::int32_t count);
    // Once every row went in: the file takes its place.
    void Finish();

    class Encoder;

private:
    std::unique_ptr<SafeFileWriter> file_;
    std::unique_ptr<Encoder> encoder_;
};

// A whole image into a file.
void WriteImageFile(const std::filesystem::path& file, const TBitmap32& image, ImageKind kind,
                    const JpegEncoding& jpeg = {});
