/*
 * Reads a photo of any format the image readers open and delivers it as bands of opaque-looking
 * rows, and turns its metadata into JPEG markers. The constructor peeks at the first bytes to set
 * the limits and opens a reader. DecodeBands and DecodeBandsInto share one loop, which asks for a
 * place for each band, fills it and hands it over. The first pass uses the reader already open;
 * each later one rewinds the input and opens a new one, after checking that the file is unchanged.
 */
#include "tools/run/FormatPhoto.h"

#include "base/Sizes.h"

#include <algorithm>
#include <string_view>

namespace {

// The most bytes after a marker's length field.
constexpr std::size_t marker_room = 65533;

JpegMarker MarkerOf(std::uint8_t code, std::string_view signature, std::span<const std::uint8_t> data)
{
    // The signature comes first, then the data; an empty signature leaves the data to start the
    // marker.
    JpegMarker marker{code, std::vector<std::uint8_t>(signature.begin(), signature.end())};
    marker.data.insert(marker.data.end(), data.begin(), data.end());
    return marker;
}

// Over white: what a viewer shows of a transparent pixel on a page. The alpha stays.
TColor32 OverWhite(TColor32 c)
{
    const std::uint32_t alpha = c >> 24;
    if (alpha == 255) return c;
    // Adding 127 before the division rounds to the nearest: black at alpha 128 gives (0 + 255 x
    // 127 + 127) / 255 = 127, and alpha 0 gives 255, pure white.
    const auto mix = [&](std::uint32_t channel) { return (channel * alpha + 255 * (255 - alpha) + 127) / 255; };
    return alpha << 24 | mix((c >> 16) & 255) << 16 | mix((c >> 8) & 255) << 8 | mix(c & 255);
}

}  // namespace

std::vector<std::uint8_t> PeekFirstBytes(FileReader& input)
{
    std::vector<std::uint8_t> bytes(format_signature_bytes);
    // A file shorter than the signature leaves only the bytes that were read, so no zeros pass for
    // content.
    bytes.resize(input.Read(bytes));
    // The reader opened next must start at the first byte again.
    input.Rewind();
    return bytes;
}

namespace {

// Rows that come band by band hold no image, as a baseline JPEG's: as large a frame as libjpeg
// takes. The other readers hold the file's bytes or the decoded image.
std::uint64_t MaxPixelsOf(ImageFormat format, std::uint64_t max_pixels)
{
    constexpr std::uint64_t jpeg_max_pixels = std::uint64_t{65500} * 65500;
    // The larger of the two: a PNG may have up to 4,290,250,000 pixels even when the given limit
    // is lower, and a higher limit still counts.
    return format == ImageFormat::png ? std::max(max_pixels, jpeg_max_pixels) : max_pixels;
}

}  // namespace

FormatPhoto::FormatPhoto(std::unique_ptr<FileReader> input, std::uint64_t max_pixels)
    : input_(std::move(input)),
      limits_(ReadLimits::ForPixels(MaxPixelsOf(FormatOf(PeekFirstBytes(*input_)), max_pixels)))
{
    Open();
}

void FormatPhoto::Open()
{
    reader_ = OpenImage(ByteInput(*input_, limits_.max_input_bytes), limits_);
    // A new reader knows nothing of an earlier ShareCores, so the number kept in threads_ is given
    // to it each time.
    reader_->ShareCores(threads_);
}

void FormatPhoto::ShareCores(unsigned threads)
{
    threads_ = threads;
    reader_->ShareCores(threads);
}

void FormatPhoto::DecodeBands(const BandReady& band_ready)
{
    // One buffer serves all bands, so a band's pixels last only until the next is read. It is
    // sized by the width before any reopening, which the size check below protects.
    std::vector<TColor32> band(sizes::product(static_cast<std::uint64_t>(Info().width), band_rows));
    DecodeBandsInto([&](std::int32_t) { return band.data(); }, band_ready);
}

void FormatPhoto::DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready)
{
    // Set even when a pass stops early, since a reader that is part way through cannot start again
    // from the top.
    if (std::exchange(read_, true)) {
        const ImageInfo before = Info();
        // The stamps are compared only for an input that can be rewound, and before the rewind.
        if (input_->Rewindable() && input_->StampNow() != input_->Stamp())
            throw EImageRead("the file changed while it was read");
        input_->Rewind();
        Open();
        // The caller's buffers were made for the first width and height; other dimensions would
        // write past their end.
        if (Info().width != before.width || Info().height != before.height)
            throw EImageRead("the file changed while it was read");
    }
    const std::int32_t width = Info().width, height = Info().height;
    const bool alpha = Info().has_alpha;
    for (std::int32_t first = 0; first < height; first += band_rows) {
        const std::int32_t rows = std::min(band_rows, height - first);
        TColor32* band = band_at(first);
        // The reader counts rows from the top of the image, the buffer from the top of the band:
        // in a band from row 32, row 33 starts one width in.
        reader_->ReadRows(first, first + rows, [&](std::int32_t y) {
            return band + static_cast<std::size_t>(y - first) * static_cast<std::size_t>(width);
        });
        if (alpha) {
            TColor32* const end = band + static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
            std::transform(band, end, band, OverWhite);
        }
        // False ends the decode and the remaining rows are never read; the last band may be
        // shorter than the others.
        if (!band_ready(first, rows, band)) return;
    }
}

std::vector<JpegMarker> MetadataMarkers(const ImageInfo& info, const MetadataWarn& warn)
{
    std::vector<JpegMarker> markers;
    // What does not fit is left out with a warning and the other metadata is still tried. The EXIF
    // data gets no signature here, so it must bring its own.
    if (info.exif.size() > marker_room)
        warn("the EXIF data is larger than a JPEG file can hold; it is left out");
    else if (!info.exif.empty())
        markers.push_back(MarkerOf(0xE1, {}, info.exif));
    // The explicit length keeps the closing zero byte, which is part of the signature and leaves
    // 65504 bytes for the packet.
    constexpr std::string_view xmp_signature("http://ns.adobe.com/xap/1.0/\0", 29);
    if (info.xmp.size() > marker_room - xmp_signature.size())
        warn("the XMP packet is larger than a JPEG file can hold; it is left out");
    else if (!info.xmp.empty())
        markers.push_back(MarkerOf(0xE1, xmp_signature, info.xmp));
    // A profile goes in numbered parts: the signature, the part's number and their count.
    constexpr std::string_view icc_signature("ICC_PROFILE\0", 12);
    constexpr std::size_t part_room = marker_room - icc_signature.size() - 2;
    // Rounded up, with 65533 - 12 - 2 = 65519 bytes to a part: 100000 bytes make two parts, of
    // 65519 and 34481, and an empty profile makes none.
    const std::size_t parts = (info.icc.size() + part_room - 1) / part_room;
    // Number and count take one byte each, so 255 parts are the most. The EXIF and XMP markers
    // gathered so far are still returned.
    if (parts > 255) {
        warn("the ICC profile is larger than a JPEG file can hold; it is left out");
        return markers;
    }
    for (std::size_t part = 0; part < parts; ++part) {
        const std::span<const std::uint8_t> piece =
            std::span(info.icc).subspan(part * part_room, std::min(part_room, info.icc.size() - part * part_room));
        JpegMarker marker = MarkerOf(0xE2, icc_signature, {});
        // Parts are numbered from 1, not 0; a reader needs number and count to put the profile
        // together.
        marker.data.push_back(static_cast<std::uint8_t>(part + 1));
        marker.data.push_back(static_cast<std::uint8_t>(parts));
        marker.data.insert(marker.data.end(), piece.begin(), piece.end());
        markers.push_back(std::move(marker));
    }
    return markers;
}
