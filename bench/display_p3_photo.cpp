// The benchmarks' photo in Display P3: a JPEG decoded, its sRGB colours converted into Display
// P3's numbers by the colour engine (relative colorimetric), saved at quality 92, 4:2:0, with
// the profile embedded, as a phone writes it; or the same numbers untagged.
//   display_p3_photo INPUT.jpg OUTPUT.jpg [untagged]
#include "jpeg/JpegEncoder.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"

#include <lcms2.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own a profile, so that it is closed on the paths that throw too. unique_ptr does
// not call this for a null pointer.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile DisplayP3()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    // Parametric type 4 takes these in the order g, a, b, c, d: (a*x + b)^g from d upwards and c*x
    // below it. At x = 1 the sum is 1.055 / 1.055, so white stays 1.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The profile keeps its own copy of the curve, so it is freed here, before the check that may
    // throw. One curve served all three channels, hence one free.
    cmsFreeToneCurve(curve);
    if (!profile) throw std::runtime_error("cannot make the profile");
    return profile;
}

std::vector<std::uint8_t> BytesOf(void* profile)
{
    cmsUInt32Number size = 0;
    // With no buffer the call only reports the size needed; the second call writes the bytes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    if (size == 0 || !cmsSaveProfileToMem(profile, bytes.data(), &size)) throw std::runtime_error("cannot save");
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "untagged")) {
        std::fprintf(stderr, "usage: display_p3_photo INPUT.jpg OUTPUT.jpg [untagged]\n");
        return 2;
    }
    const bool tagged = argc == 3;
    try {
        TBitmap32 photo;
        {
            // The inner scope releases the decoder before the conversion starts.
            TJPEGImage input;
            input.LoadFromFile(argv[1]);
            input.DrawTo(photo);
        }
        const Profile srgb(cmsCreate_sRGBProfile()), p3 = DisplayP3();
        cmsHTRANSFORM transform =
            cmsCreateTransform(srgb.get(), TYPE_BGRA_8, p3.get(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        if (!transform) throw std::runtime_error("cannot convert");
        // Each row is converted in place, which works because input and output share one pixel
        // layout.
        for (std::int32_t y = 0; y < photo.Height(); ++y)
            cmsDoTransform(transform, photo.ScanLine(y), photo.ScanLine(y),
                           static_cast<cmsUInt32Number>(photo.Width()));
        cmsDeleteTransform(transform);
        // Makes every pixel opaque, since the transform was not asked to carry alpha: 0x00102030
        // becomes 0xFF102030.
        for (std::size_t i = 0; i < photo.PixelCount(); ++i) photo.Bits()[i] |= 0xFF000000u;

        std::ofstream out(argv[2], std::ios::binary);
        // Only the markers depend on the tag; the pixel values are the converted ones in both
        // cases.
        JPEGEncoder encoder(
            photo.Width(), photo.Height(),
            JpegEncoding{92, 420, tagged ? ProfileMarkers(BytesOf(p3.get())) : std::vector<JpegMarker>{}},
            [&](std::span<const std::uint8_t> bytes) {
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            });
        encoder.WriteRows(photo.Bits(), photo.Height());
        encoder.Finish();
        // A failed open or write leaves the stream in a failed state, so this one test after
        // Finish covers them all.
        if (!out.flush()) throw std::runtime_error("cannot write the photo");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "display_p3_photo: %s\n", error.what());
        return 1;
    }
    return 0;
}
