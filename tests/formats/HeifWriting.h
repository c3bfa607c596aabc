// A HEIC file written through libheif itself, with the transforms, EXIF block and profile
// that the readers must honour.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "tests/formats/WrittenFiles.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace formats_testing {

// Encoded at quality 90, its orientation (1..8, as EXIF's) stored as irot and imir; skips the
// test where libheif has no HEVC encoder.
inline void EncodeHeif(const TBitmap32& image, int orientation, const std::vector<std::uint8_t>& exif,
                       const std::vector<std::uint8_t>& icc, const std::filesystem::path& path)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // Asked for before the picture and options exist, so the context is all there is to free on
    // this path. GTEST_SKIP returns from this function alone: the calling test goes on, with no
    // file written, unless it checks for the skip itself.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "this build's libheif has no HEVC encoder";
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* picture = nullptr;
    heif_image_create(image.Width(), image.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, image.Width(), image.Height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> samples = RgbSamples(image);
    // Copied row by row because libheif picks the stride and may pad rows: at width 5 a row holds
    // 15 bytes of samples, packed without gaps in the source, while the plane's next row starts
    // `stride` bytes on.
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(plane + y * stride, samples.data() + static_cast<std::size_t>(y) * image.Width() * 3,
                    static_cast<std::size_t>(image.Width()) * 3);
    // The profile belongs to the picture, so it has to be set before the encoding below reads it.
    if (!icc.empty()) heif_image_set_raw_color_profile(picture, "prof", icc.data(), icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    // libheif numbers orientations as EXIF does, so the cast needs no table; 6, for example, is a
    // quarter turn clockwise on display.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(heif_context_encode_image(context, picture, encoder, options, &handle).code, heif_error_Ok);
    // The block attaches to the encoded image's handle, hence after the encoding and before the
    // file is written.
    if (!exif.empty()) heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()));
    EXPECT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    // EXPECT_EQ does not return, so a failed encoding or write still reaches these releases.
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

}  // namespace formats_testing
