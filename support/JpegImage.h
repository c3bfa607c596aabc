// Reading and writing JPEG files through libjpeg (API 62), with the floating-point DCT in both
// directions. Portable: no Windows dependency.
#pragma once

#include "Bitmap32.h"
#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// libjpeg failed; the message is "Erreur JPEG #<code>" with libjpeg's version-62 message code.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code);
    int Code() const { return code_; }

private:
    int code_;
};

// Impossible d'ouvrir le fichier "<full path>". <system text>
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Impossible de créer le fichier "<full path>". <system text>
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Save was asked to write an empty picture (none yet, or a Go on an empty file).
class ENothingToSave : public Exception {
public:
    ENothingToSave();
};

// The settings every JPEG image object starts with; one table for the whole program. Only
// the pixel format is decided at run time, once, by a test of the screen at start-up.
struct TJPEGDefaults {
    int compression_quality = 90;
    bool low_colour_screen = false;  // true: decode to at most 236 colours (8-bit screens)
};
const TJPEGDefaults& JPEGDefaults();
void SetLowColourScreen(bool low_colour);  // at start-up, before any window exists

// Called while drawing, after rows [first_row, end_row) of the target hold their final pixels.
using RowsReady = std::function<void(std::int32_t first_row, std::int32_t end_row)>;

class TJPEGImage {
public:
    TJPEGImage();  // settings from JPEGDefaults()
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Reads the whole file into memory and its frame header. A 0-byte file is a 0 x 0 image.
    // Raises EFOpenError or EJPEG; on failure the object is as before.
    void LoadFromFile(const std::filesystem::path& path);
    void LoadFromMemory(std::vector<std::uint8_t> data);

    std::int32_t Width() const;
    std::int32_t Height() const;

    // Sizes the target to Width() x Height() (keeping its pixels when it has that size), then,
    // unless empty, decodes (first draw only) straight into it, alpha 255. Raises EJPEG.
    void DrawTo(TBitmap32& target, const RowsReady& rows_ready = {});

    // Takes a copy of the picture for writing; drops compressed data held before.
    void Assign(const TBitmap32* picture);

    // Encodes (JFIF, baseline, 4:2:0, quality 90) and writes the file safely: into a new file
    // beside the target, moved over it only when every byte was written. Raises
    // ENothingToSave, EJPEG or EFCreateError; on failure an existing file is unchanged.
    void SaveToFile(const std::filesystem::path& path);
    std::vector<std::uint8_t> SaveToMemory();

private:
    struct State;
    std::unique_ptr<State> state_;
};
