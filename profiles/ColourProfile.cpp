/*
 * Works out which colours a photo's numbers mean, with Little CMS doing the reading and
 * converting. ColoursOfPhoto starts from the ICC bytes or, without them, from the EXIF block;
 * either way the profile's handle reaches Of, which pairs it with a transform to linear sRGB in
 * one shared, immutable object. IsSrgb then runs that transform over a grid of colours, and an
 * embedded profile that proves to be sRGB is dropped, so that the photo counts as untagged.
 */
#include "profiles/ColourProfile.h"

#include "base/Errors.h"
#include "profiles/ExifColourSpace.h"
#include "profiles/LcmsHandles.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// D65 and the primaries as CIE xyY chromaticities.
constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE srgb_primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyYTRIPLE adobe_rgb_primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

// One curve serves all three channels. The engine copies it into the profile, so it can be freed
// on return. An empty handle means that the curve or the profile could not be made.
LcmsProfile RgbProfile(const cmsCIExyYTRIPLE& primaries, double gamma)
{
    const LcmsCurve curve(cmsBuildGamma(nullptr, gamma));
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return LcmsProfile(cmsCreateRGBProfile(&d65, &primaries, curves));
}

std::vector<std::uint8_t> BytesOf(cmsHPROFILE profile)
{
    // The first call, without a buffer, only asks for the size; the second writes the bytes. A
    // failure of either gives an empty vector.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size)) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

}  // namespace

LcmsProfile LinearSrgbProfile()
{
    return RgbProfile(srgb_primaries, 1.0);
}

LcmsTransform PixelsToDoubles(cmsHPROFILE from, cmsHPROFILE to)
{
    // Not optimised: for a floating-point pipeline the engine's optimising changes none of the
    // numbers (the tests compare them with its optimised transform) and takes five times as long
    // as making the transform, before a photo's first row.
    return LcmsTransform(cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
}

namespace {

double SrgbEncoded(double linear)
{
    // The straight piece near black also takes values below 0, so pow never gets a negative base.
    // Linear 0.5 encodes to about 0.735, or level 187.5.
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

ColourProfile::ColourProfile(void* handle, void* to_linear, std::vector<std::uint8_t> bytes)
    : handle_(handle), to_linear_(to_linear), bytes_(std::move(bytes))
{
}

// The object owns both handles, which is why copying is deleted: a copy would close them a second
// time.
ColourProfile::~ColourProfile()
{
    LcmsTransformTraits::close(to_linear_);
    LcmsProfileTraits::close(handle_);
}

std::shared_ptr<const ColourProfile> ColourProfile::Of(void* handle, std::vector<std::uint8_t> bytes)
{
    // Ownership of the handle is taken at once, so it is closed here when no transform can be
    // made; the caller must not use it after the call, whatever the result.
    LcmsProfile profile(static_cast<cmsHPROFILE>(handle));
    const LcmsProfile linear = LinearSrgbProfile();
    LcmsTransform to_linear = PixelsToDoubles(profile.get(), linear.get());
    if (!to_linear) return nullptr;
    auto made =
        std::shared_ptr<const ColourProfile>(new ColourProfile(profile.get(), to_linear.get(), std::move(bytes)));
    // The new object closes both handles from now on, so the local owners let go of them;
    // otherwise each would be closed twice.
    profile.release();
    to_linear.release();
    return made;
}

std::shared_ptr<const ColourProfile> ColourProfile::FromBytes(std::span<const std::uint8_t> icc, std::string& why)
{
    LcmsProfile profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!profile) {
        why = "its colour profile cannot be read";
        return nullptr;
    }
    // The transform reads its input as 8-bit BGRA pixels, which only fits a profile whose data
    // colour space is RGB.
    if (cmsGetColorSpace(profile.get()) != cmsSigRgbData) {
        why = "its colour profile is not an RGB one";
        return nullptr;
    }
    std::shared_ptr<const ColourProfile> made =
        Of(profile.release(), std::vector<std::uint8_t>(icc.begin(), icc.end()));
    if (!made) why = "its colour profile cannot convert colours";
    return made;
}

std::shared_ptr<const ColourProfile> ColourProfile::AdobeRgb()
{
    LcmsProfile profile = RgbProfile(adobe_rgb_primaries, 563.0 / 256.0);
    std::vector<std::uint8_t> bytes = BytesOf(profile.get());
    // The engine stamps the time of making and its system into the header: fixed here, so that
    // every output that carries the profile is the same on every system and at every run.
    constexpr std::size_t date = 24, date_end = 36, platform = 40, platform_end = 44;
    if (bytes.size() >= platform_end) {
        // Six big-endian 16-bit numbers: 0x07CE is 1998, then month 1 and day 1; the hour, minute
        // and second are left out and so are zero.
        static constexpr std::uint8_t fixed_date[date_end - date] = {0x07, 0xCE, 0, 1, 0, 1};  // 1998-01-01
        std::copy(std::begin(fixed_date), std::end(fixed_date), bytes.begin() + date);
        std::fill(bytes.begin() + platform, bytes.begin() + platform_end, std::uint8_t{0});  // none
    }
    std::shared_ptr<const ColourProfile> made = Of(profile.release(), std::move(bytes));
    if (!made) throw Exception("cannot convert Adobe RGB colours");
    return made;
}

bool ColourProfile::IsSrgb() const
{
    constexpr int steps = 17;
    // Whole levels from 0 to 255 in 17 steps: step 1 gives 15, step 8 gives 127, step 16 gives
    // 255. That makes 17 * 17 * 17 = 4913 colours.
    const auto level = [](int step) { return step * 255 / (steps - 1); };
    std::vector<std::uint32_t> grid;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                grid.push_back(0xFF000000u | static_cast<std::uint32_t>(level(r) << 16 | level(g) << 8 | level(b)));
    std::vector<double> linear(grid.size() * 3);
    cmsDoTransform(to_linear_, grid.data(), linear.data(), static_cast<cmsUInt32Number>(grid.size()));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const int stored[3] = {static_cast<int>(grid[i] >> 16 & 255), static_cast<int>(grid[i] >> 8 & 255),
                               static_cast<int>(grid[i] & 255)};
        // Encoding the linear result as sRGB must lead back to the stored number. The test is
        // negated so that a NaN, which fails every comparison, also counts as a mismatch.
        for (std::size_t channel = 0; channel < 3; ++channel)
            if (!(std::abs(SrgbEncoded(linear[i * 3 + channel]) * 255 - stored[channel]) <= 0.5)) return false;
    }
    return true;
}

PhotoColours ColoursOfPhoto(std::span<const std::uint8_t> icc, std::span<const std::uint8_t> exif)
{
    PhotoColours colours;
    if (!icc.empty()) {
        std::string why;
        std::shared_ptr<const ColourProfile> profile = ColourProfile::FromBytes(icc, why);
        if (!profile)
            colours.warning = why + "; its colours are taken as sRGB";
        else if (!profile->IsSrgb())
            colours.profile = std::move(profile);
        // An embedded profile settles the matter even when it is unusable: the EXIF block is
        // consulted only where there are no ICC bytes.
        return colours;
    }
    if (ExifMarksAdobeRgb(exif)) colours.profile = ColourProfile::AdobeRgb();
    return colours;
}
