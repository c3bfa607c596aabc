#include "tools/run/InputPhoto.h"

#include "base/Threads.h"
#include "engine/pixels/Orientation.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/report/Messages.h"
#include "tools/platform/Platform.h"

#include <algorithm>
#include <atomic>

namespace {

// The format that a named file's first bytes say; unknown when it cannot be read, which the
// JPEG reader then reports as it always did.
ImageFormat FormatOfFile(const std::filesystem::path& file)
{
    try {
        FileReader input(file);
        return FormatOf(PeekFirstBytes(input));
    } catch (const EFileError&) {
        return ImageFormat::unknown;
    }
}

// Writes into each page of the image, on up to `threads` threads, each a run of pages.
void TouchPages(TBitmap32& image, unsigned threads)
{
    constexpr std::size_t page = 4096;
    auto* const bytes = reinterpret_cast<unsigned char*>(image.Bits());
    const std::size_t size = image.PixelCount() * sizeof(TColor32);
    const std::size_t runs = std::clamp<std::size_t>(size / (std::size_t{8} << 20), 1, threads);
    std::atomic<std::size_t> next = 0;
    const auto touch = [&] {
        for (std::size_t run = next++; run < runs; run = next++)
            for (std::size_t at = size * run / runs; at < size * (run + 1) / runs; at += page) bytes[at] = 0;
    };
    threads::Workers helpers(runs - 1, touch);
    touch();
}

}  // namespace

InputPhoto::InputPhoto(const std::filesystem::path& file, const PhotoReading& reading, const Warn& warn)
{
    // The markers come with the header, from the open file that the pixels come from: the tool
    // always needs the orientation, to warn of a photo that viewers show turned, and the profile.
    jpeg_.KeepMetadata(reading.keep_metadata ? MetadataToKeep::all : MetadataToKeep::orientation_and_profile);
    Open(file, reading);
    if (other_) {
        const ImageInfo& info = other_->Info();
        other_frame_.width = info.width;
        other_frame_.height = info.height;
        ReadMetadata(MetadataMarkers(info, warn), info.orientation, reading, warn);
    } else {
        ReadMetadata(jpeg_.Metadata(), std::nullopt, reading, warn);
    }
    width_ = UprightWidth(orientation_, StoredWidth(), StoredHeight());
    height_ = UprightHeight(orientation_, StoredWidth(), StoredHeight());
}

void InputPhoto::Open(const std::filesystem::path& file, const PhotoReading& reading)
{
    if (IsStandardStream(file)) {
        auto input = std::make_unique<FileReader>(FileReader::StandardInput{});
        hold_ = reading.read_again && !input->Rewindable();
        if (HasReader(FormatOf(PeekFirstBytes(*input))))
            other_ = std::make_unique<FormatPhoto>(std::move(input), reading.max_pixels);
        else
            jpeg_.LoadFromReader(std::move(input));
    } else if (HasReader(FormatOfFile(file))) {
        other_ = std::make_unique<FormatPhoto>(std::make_unique<FileReader>(file), reading.max_pixels);
    } else {
        jpeg_.LoadFromFile(file);
    }
}

// A format's own orientation (TIFF's tag; HEIF's transforms, already applied) stands in for
// the EXIF block's, whose copies then say what the outputs show.
void InputPhoto::ReadMetadata(std::vector<JpegMarker> markers, std::optional<int> format_orientation,
                              const PhotoReading& reading, const Warn& warn)
{
    const auto exif = std::find_if(markers.begin(), markers.end(),
                                   [](const JpegMarker& m) { return KindOf(m) == MetadataKind::exif; });
    const ExifOrientation orientation = format_orientation      ? ExifOrientation{*format_orientation, true}
                                        : exif != markers.end() ? OrientationOf(*exif)
                                                                : ExifOrientation{};
    if (!reading.auto_orient) {
        unapplied_orientation_ = orientation.value;
        bool carried = reading.keep_metadata;
        if (format_orientation && orientation.value == 1) {
            MarkUpright(markers);
        } else if (format_orientation && carried) {
            carried = false;
            for (JpegMarker& marker : markers)
                if (KindOf(marker) == MetadataKind::exif)
                    carried = SetOrientation(marker, orientation.value) || carried;
        }
        if (orientation.value != 1 && !carried) warn(TurnedPhotoWarning(orientation.value));
    } else if (!orientation.readable) {
        warn("the EXIF data cannot be read; the orientation is left as stored");
    } else {
        orientation_ = orientation.value;
        MarkUpright(markers);  // the outputs are upright, whatever copy a viewer reads
    }
    profile_ = JoinedProfile(markers);
    PhotoColours colours = ColoursOfPhoto(profile_, exif != markers.end() ? exif->data : std::vector<std::uint8_t>{});
    colours_ = std::move(colours.profile);
    // A profile of other colours than RGB left out of kept metadata is said once, there.
    const bool left_out = reading.keep_metadata && ProfileColoursOf(markers) != ProfileColours::none &&
                          ProfileColoursOf(markers) != ProfileColours::rgb;
    if (colours.warning && !left_out) warn(*colours.warning);
    if (!reading.keep_metadata) return;
    LeaveOutForeignProfile(markers, warn);
    metadata_ = std::move(markers);
}

// The outputs hold RGB whatever the INPUT held; a profile of other colours would mislead the
// programs that manage colours.
void InputPhoto::LeaveOutForeignProfile(std::vector<JpegMarker>& markers, const Warn& warn)
{
    const ProfileColours colours = ProfileColoursOf(markers);
    if (colours == ProfileColours::none || colours == ProfileColours::rgb) return;
    warn(colours == ProfileColours::cmyk   ? "the ICC profile is for CMYK colours, not RGB; it is left out"
         : colours == ProfileColours::grey ? "the ICC profile is for grey levels, not RGB; it is left out"
                                           : "the ICC profile is not one for RGB colours; it is left out");
    std::erase_if(markers, [](const JpegMarker& marker) { return KindOf(marker) == MetadataKind::icc; });
}

void InputPhoto::DecodeStored(const BandReady& band_ready)
{
    if (other_) return other_->DecodeBands(band_ready);
    jpeg_.DecodeBands(band_ready);
}

void InputPhoto::DecodeBands(const BandReady& band_ready)
{
    if (orientation_ == 1 && !hold_) return DecodeStored(band_ready);
    TBitmap32 turned;  // a file's, decoded again at each reading
    TBitmap32& upright = hold_ ? held_ : turned;
    if (upright.Empty()) Decode(upright);
    for (std::int32_t first = 0; first < upright.Height(); first += band_rows)
        if (!band_ready(first, std::min(band_rows, upright.Height() - first), upright.ScanLine(first))) return;
}

void InputPhoto::DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready)
{
    if (orientation_ == 1 && !hold_ && other_) return other_->DecodeBandsInto(band_at, band_ready);
    if (orientation_ == 1 && !hold_) return jpeg_.DecodeBandsInto(band_at, band_ready);
    // The rows are handed on where they are held, and stay there until the photo goes.
    TBitmap32& upright = hold_ ? held_ : turned_;
    if (upright.Empty()) Decode(upright);
    for (std::int32_t first = 0; first < upright.Height(); first += band_rows)
        if (!band_ready(first, std::min(band_rows, upright.Height() - first), upright.ScanLine(first))) return;
}

void InputPhoto::DecodeBandsInParts(const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first)
{
    if (orientation_ == 1 && !hold_ && !other_) return jpeg_.DecodeBandsInParts(band_ready, first_row, wanted_first);
    DecodeBands([&](std::int32_t first, std::int32_t rows, const TColor32* pixels) {
        return first < first_row / band_rows * band_rows || band_ready(0, first, rows, pixels);
    });
}

void InputPhoto::DrawUpright(TBitmap32& target)
{
    if (held_.Empty()) return Decode(target);
    target = std::move(held_);  // the stream's last reading takes its pixels over
    held_ = TBitmap32();
}

void InputPhoto::Decode(TBitmap32& target)
{
    // A pipe held whole whose restart markers may cut it is decoded in parts, as a file is.
    const bool cut_pipe = hold_ && jpeg_.Frame().restart_interval != 0;
    if (orientation_ == 1 && !other_ && !cut_pipe) return jpeg_.DrawTo(target);
    target.SetSize(width_, height_);
    if (other_) {
        return other_->DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
            PlaceUpright(pixels, first_row, rows, StoredWidth(), StoredHeight(), orientation_, target);
            return true;
        });
    }
    // Turning writes a stored row down an upright column, one memory page per pixel with small
    // pages; large pages spare the address translations and most of the page faults.
    platform::PreferLargePages(target.Bits(), target.PixelCount() * sizeof(TColor32));
    // A quarter turn writes into every page from the first band on, so that the decoders would
    // wait in turn while the system clears each; the pages are had first, on every thread.
    if (orientation_ >= 5) TouchPages(target, threads_);
    // Nothing is made before the whole image is: the parts' decoders share its rows, each placing its
    // own, which land in pixels of their own.
    const std::int32_t width = jpeg_.Width(), height = jpeg_.Height();
    jpeg_.DecodeBandsInParts([&](int, std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
        PlaceUpright(pixels, first_row, rows, width, height, orientation_, target);
        return true;
    });
}
