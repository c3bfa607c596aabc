// One INPUT as the tool reads it: the JPEG, or a photo of another format known by its first
// bytes, the metadata markers that its JPEG outputs carry over, and the orientation that
// --auto-orient turns its pixels by. Rows come out upright.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "tools/run/FormatPhoto.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"
#include "profiles/ColourProfile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PhotoReading {
    bool keep_metadata = false;  // keep the EXIF, ICC and XMP markers
    bool auto_orient = false;    // turn the pixels as the EXIF orientation says
    bool read_again = false;     // the pixels are read more than once: a pipe is then held whole
    // The largest frame of a format other than JPEG, whose readers hold the file's bytes.
    std::uint64_t max_pixels = 0;
};

class InputPhoto {
public:
    using Warn = std::function<void(const std::string& text)>;

    // Reads the frame header of the file, or of the standard input for "-", and the metadata,
    // from one open file. A damaged EXIF block where the orientation is to be applied, an
    // orientation neither applied nor kept, and a kept ICC profile that is not for RGB (then
    // left out) are warnings, as is a profile that cannot be read (the photo is then taken as
    // sRGB). Raises EFOpenError, EJPEG, or EImageRead for another format.
    InputPhoto(const std::filesystem::path& file, const PhotoReading& reading, const Warn& warn);

    // Upright.
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // True when decoding holds the whole decoded image: to turn it, or to read a pipe again.
    // True too for a format whose reader holds the decoded image.
    bool DecodedWhole() const { return orientation_ != 1 || hold_ || (other_ && other_->Info().decodes_whole); }
    // The frame as stored, which the memory that decoding takes depends on; for another format
    // its size alone.
    const JpegFrame& Frame() const { return other_ ? other_frame_ : jpeg_.Frame(); }
    // The stored size, which the memory that a whole image takes depends on.
    std::int32_t StoredWidth() const { return Frame().width; }
    std::int32_t StoredHeight() const { return Frame().height; }
    // Rows whose alpha says how opaque each pixel is (their colours shown over white).
    bool HasAlpha() const { return other_ && other_->Info().has_alpha; }
    // The EXIF orientation that viewers apply and the pixels were not turned by; 1 for none.
    int UnappliedOrientation() const { return unapplied_orientation_; }

    // The markers for JPEG outputs: none unless kept; every copy of an applied orientation
    // reads 1.
    const std::vector<JpegMarker>& Metadata() const { return metadata_; }
    // The INPUT's ICC profile, its parts joined; empty without one or with parts missing.
    const std::vector<std::uint8_t>& Profile() const { return profile_; }
    // The colours the photo's numbers mean: none for sRGB, the plain path.
    const std::shared_ptr<const ColourProfile>& Colours() const { return colours_; }

    // Decodes upright rows band by band; a turned photo is held whole once to be turned.
    void DecodeBands(const BandReady& band_ready);
    // As DecodeBands, each band in the room that band_at gives it; a turned or held photo's
    // bands come from where it is held, and stay there as long as the photo.
    void DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready);
    // As DecodeBands, in the parts of TJPEGImage::DecodeBandsInParts at once where the rows
    // come from the file as stored; a turned or held photo comes in order as part 0. Rows from
    // first_row (rounded down to a band) on only; the `wanted_first` rows ahead where the file is cut in strips.
    void DecodeInPartsWith(TJPEGImage::PartsSettings settings)
    {
        jpeg_.DecodeInPartsWith(settings);
        if (other_) other_->ShareCores(settings.threads);
        threads_ = std::max(settings.threads, 1u);
    }
    int DecodeParts() const { return jpeg_.DecodeParts(); }
    void DecodeBandsInParts(const PartBandReady& band_ready, std::int32_t first_row = 0, WantedRows wanted_first = {});
    // Whether the rows, as stored and upright, decode from an index of them kept between decodes
    // (TJPEGImage::PrepareIndex), so that reading them again costs no walk of the data.
    bool PrepareIndex() { return orientation_ == 1 && !hold_ && !other_ && jpeg_.PrepareIndex(); }
    // Decodes the whole upright image into `target`; a pipe held whole hands its pixels over,
    // and cannot be read after that.
    void DrawUpright(TBitmap32& target);

    // libjpeg's text for the first warning of the last decode, or empty.
    const std::string& DecodeWarning() const { return jpeg_.Warning(); }

private:
    void Open(const std::filesystem::path& file, const PhotoReading& reading);
    void ReadMetadata(std::vector<JpegMarker> markers, std::optional<int> format_orientation,
                      const PhotoReading& reading, const Warn& warn);
    static void LeaveOutForeignProfile(std::vector<JpegMarker>& markers, const Warn& warn);
    void Decode(TBitmap32& target);
    void DecodeStored(const BandReady& band_ready);

    TJPEGImage jpeg_;
    std::unique_ptr<FormatPhoto> other_;  // a photo of another format, read in place of jpeg_
    JpegFrame other_frame_;
    unsigned threads_ = 1;  // that decoding may take
    int orientation_ = 1;   // EXIF orientation applied to the pixels
    int unapplied_orientation_ = 1;
    bool hold_ = false;  // a pipe read more than once: decoded whole at the first reading
    TBitmap32 held_;
    TBitmap32 turned_;  // for DecodeBandsInto, whose bands are read after it returns
    std::int32_t width_ = 0, height_ = 0;
    std::vector<JpegMarker> metadata_;
    std::vector<std::uint8_t> profile_;
    std::shared_ptr<const ColourProfile> colours_;
};
