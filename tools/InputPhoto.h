// One INPUT as the tool reads it: the JPEG, the metadata markers that its JPEG outputs carry
// over, and the EXIF orientation that --auto-orient turns its pixels by. Rows come out upright.
#pragma once

#include "engine/Bitmap32.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct PhotoReading {
    bool keep_metadata = false;  // keep the EXIF, ICC and XMP markers
    bool auto_orient = false;    // turn the pixels as the EXIF orientation says
};

class InputPhoto {
public:
    using Warn = std::function<void(const std::string& text)>;

    // Reads the frame header of the file, or of the standard input for "-", and, where asked,
    // the metadata, from one open file; a damaged EXIF block, or an ICC profile that is not for
    // RGB (then left out), is a warning. Raises EFOpenError or EJPEG.
    InputPhoto(const std::filesystem::path& file, const PhotoReading& reading, const Warn& warn);

    // Upright.
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // True when decoding holds the whole image in memory: to turn it, or in libjpeg's buffers.
    bool HeldWhole() const { return orientation_ != 1 || jpeg_.BuffersWholeImage(); }
    // The stored size, which the memory that a whole image takes depends on.
    std::int32_t StoredWidth() const { return jpeg_.Width(); }
    std::int32_t StoredHeight() const { return jpeg_.Height(); }

    // The markers for JPEG outputs: none unless kept; every copy of an applied orientation
    // reads 1.
    const std::vector<JpegMarker>& Metadata() const { return metadata_; }

    // Decodes upright rows band by band; a turned photo is held whole once to be turned.
    void DecodeBands(const BandReady& band_ready);
    // Decodes the whole upright image into `target`.
    void DrawUpright(TBitmap32& target);

    // libjpeg's text for the first warning of the last decode, or empty.
    const std::string& DecodeWarning() const { return jpeg_.Warning(); }

private:
    void ReadMetadata(const PhotoReading& reading, const Warn& warn);
    static void LeaveOutForeignProfile(std::vector<JpegMarker>& markers, const Warn& warn);

    TJPEGImage jpeg_;
    int orientation_ = 1;  // EXIF orientation applied to the pixels
    std::int32_t width_ = 0, height_ = 0;
    std::vector<JpegMarker> metadata_;
};
