// The colour engine's handles, each in its own owner; private to this room.
#pragma once

#include "base/UniqueHandle.h"

#include <lcms2.h>

struct LcmsProfileTraits {
    static cmsHPROFILE invalid() { return nullptr; }
    static void close(cmsHPROFILE profile) { cmsCloseProfile(profile); }
};
using LcmsProfile = TUniqueHandle<cmsHPROFILE, LcmsProfileTraits>;

struct LcmsTransformTraits {
    static cmsHTRANSFORM invalid() { return nullptr; }
    static void close(cmsHTRANSFORM transform) { cmsDeleteTransform(transform); }
};
using LcmsTransform = TUniqueHandle<cmsHTRANSFORM, LcmsTransformTraits>;

struct LcmsCurveTraits {
    static cmsToneCurve* invalid() { return nullptr; }
    static void close(cmsToneCurve* curve) { cmsFreeToneCurve(curve); }
};
using LcmsCurve = TUniqueHandle<cmsToneCurve*, LcmsCurveTraits>;

// sRGB's primaries and white with a straight curve: linear sRGB, which a floating-point
// transform gives beyond 0..1 where a colour lies outside sRGB's gamut.
LcmsProfile LinearSrgbProfile();

// A transform from 8-bit pixels (TColor32: B, G, R, A in memory) of `from` to three doubles of
// `to`, relative colorimetric, safe to share between threads.
LcmsTransform PixelsToDoubles(cmsHPROFILE from, cmsHPROFILE to);
