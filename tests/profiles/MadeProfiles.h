// Colour profiles made for the tests with the colour engine, as ICC bytes: matrix-shaper ones
// with other primaries, whites and curves, one table-based, sRGB itself and broken ones; and
// photos' pixels converted into them from sRGB, as a colour-managed editor stores them.
#pragma once

#include "engine/pixels/Color32.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace made {

using Bytes = std::vector<std::uint8_t>;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

inline Bytes BytesOf(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    if (size == 0 || !cmsSaveProfileToMem(profile, bytes.data(), &size)) throw std::runtime_error("cannot save");
    // The engine stamps the time of saving into the header: fixed, so that a profile made twice
    // is the same bytes even when a second passes between.
    constexpr std::size_t date = 24, date_end = 36;
    if (bytes.size() >= date_end) std::fill(bytes.begin() + date, bytes.begin() + date_end, std::uint8_t{0});
    return bytes;
}

inline Profile Opened(const Bytes& bytes)
{
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0}, d50{0.3457, 0.3585, 1.0};

inline Bytes MatrixShaper(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return BytesOf(profile.get());
}

inline Bytes AdobeRgb()
{
    return MatrixShaper(d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256));
}

inline Bytes ProPhoto()
{
    return MatrixShaper(d50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                        cmsBuildGamma(nullptr, 1.8));
}

// sRGB's curve (IEC 61966-2-1) as a parametric one.
inline cmsToneCurve* SrgbCurve()
{
    const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

inline Bytes DisplayP3()
{
    return MatrixShaper(d65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, SrgbCurve());
}

inline Bytes Srgb()
{
    const Profile profile(cmsCreate_sRGBProfile());
    return BytesOf(profile.get());
}

// sRGB again, with its curve as a table of 1024 levels, as many cameras embed it.
inline Bytes TabulatedSrgb()
{
    cmsToneCurve* exact = SrgbCurve();
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(
            std::lround(65535 * cmsEvalToneCurveFloat(exact, static_cast<float>(i) / 1023)));
    cmsFreeToneCurve(exact);
    return MatrixShaper(
        d65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}},
        cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data()));
}

// A table-based profile: Display P3's colours sampled into a 3D table (A2B0 to Lab) and back
// (B2A0), with no matrix or curve tags at all.
inline Bytes TableBased()
{
    const Profile p3(Opened(DisplayP3()));
    const Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM to_lab =
        cmsCreateTransform(p3.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM from_lab =
        cmsCreateTransform(lab.get(), TYPE_Lab_16, p3.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    const auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) -> cmsInt32Number {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
        return 1;
    };
    const auto table_of = [&](cmsHTRANSFORM transform) {
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
        cmsStageSampleCLut16bit(clut, sampler, transform, 0);
        // The shape that the table tags hold: curves, the table, curves (both straight here).
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        return pipeline;
    };
    const Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* forward = table_of(to_lab);
    cmsPipeline* backward = table_of(from_lab);
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, forward);
    cmsWriteTag(profile.get(), cmsSigBToA0Tag, backward);
    Bytes bytes = BytesOf(profile.get());
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    cmsDeleteTransform(to_lab);
    cmsDeleteTransform(from_lab);
    return bytes;
}

inline Bytes Grey()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return BytesOf(profile.get());
}

// An RGB profile whose header says CMYK.
inline Bytes CmykHeader()
{
    Bytes bytes = DisplayP3();
    const char cmyk[4] = {'C', 'M', 'Y', 'K'};
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(16 + i)] = static_cast<std::uint8_t>(cmyk[i]);
    return bytes;
}

// sRGB pixels converted into the profile's numbers, rounded, as an editor stores them.
inline std::vector<TColor32> StoredIn(const Bytes& icc, const std::vector<TColor32>& srgb)
{
    const Profile from(cmsCreate_sRGBProfile()), to(Opened(icc));
    cmsHTRANSFORM transform =
        cmsCreateTransform(from.get(), TYPE_BGRA_8, to.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> numbers(srgb.size() * 3);
    cmsDoTransform(transform, srgb.data(), numbers.data(), static_cast<cmsUInt32Number>(srgb.size()));
    cmsDeleteTransform(transform);
    std::vector<TColor32> stored(srgb.size());
    const auto level = [](double v) {
        return static_cast<TColor32>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255));
    };
    for (std::size_t i = 0; i < srgb.size(); ++i)
        stored[i] =
            0xFF000000u | level(numbers[3 * i]) << 16 | level(numbers[3 * i + 1]) << 8 | level(numbers[3 * i + 2]);
    return stored;
}

// What the engine makes of stored pixels as sRGB, in double precision: 0..255, not rounded.
inline std::vector<double> PlainSrgb(const Bytes& icc, const std::vector<TColor32>& stored)
{
    const Profile from(Opened(icc)), to(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform =
        cmsCreateTransform(from.get(), TYPE_BGRA_8, to.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> numbers(stored.size() * 3);
    cmsDoTransform(transform, stored.data(), numbers.data(), static_cast<cmsUInt32Number>(stored.size()));
    cmsDeleteTransform(transform);
    for (double& v : numbers) v = std::fmin(std::fmax(v, 0.0), 1.0) * 255;
    return numbers;
}

// An EXIF block: "Exif\0\0", a little- or big-endian TIFF header, IFD0 (at 8) pointing to an
// EXIF IFD (at 26) with ColorSpace, which points to an interoperability IFD (at 56) with its
// index.
inline Bytes ExifColourBlock(bool little, std::uint16_t colour_space, const char* index)
{
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, std::uint8_t(little ? 'I' : 'M'), std::uint8_t(little ? 'I' : 'M')};
    const auto put16 = [&](std::uint32_t v) {
        const std::uint8_t low = std::uint8_t(v), high = std::uint8_t(v >> 8);
        b.push_back(little ? low : high);
        b.push_back(little ? high : low);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(little ? v & 0xFFFF : v >> 16);
        put16(little ? v >> 16 : v & 0xFFFF);
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put16(tag), put16(type), put32(1);
        type == 3 ? (put16(value), put16(0)) : put32(value);
    };
    put16(42), put32(8);
    put16(1), entry(0x8769, 4, 26), put32(0);
    put16(2), entry(0xA001, 3, colour_space), entry(0xA005, 4, 56), put32(0);
    put16(1), put16(0x0001), put16(2), put32(4);
    for (int i = 0; i < 4; ++i) b.push_back(i < 3 ? std::uint8_t(index[i]) : 0);
    put32(0);
    return b;
}

}  // namespace made
