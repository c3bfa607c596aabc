// Colours as the eye compares them: sRGB (the IEC 61966-2-1 transfer curve and primaries) to
// CIE L*a*b* under the D65 white, and the CIEDE2000 difference of two such colours.
#pragma once

#include "engine/pixels/Color32.h"

struct LabColour {
    double L = 0, a = 0, b = 0;
};

// Computed in double precision; the same colour always gives the same bits.
LabColour LabOf(TColor32 c);

// The same from linear sRGB channels (1 for white), which may lie outside 0..1: the colours
// that another colour space holds beyond sRGB's gamut.
LabColour LabOfLinear(double red, double green, double blue);

// Bounds of L*, a* and b* over every colour whose channels each lie between those of `low` and
// those of `high`: the exact values of the two corners for L*, wider ones for a* and b*.
struct LabBounds {
    LabColour low, high;
};
LabBounds LabBoundsOf(TColor32 low, TColor32 high);

// The 8-bit sRGB colour whose channels lie nearest to the Lab colour's (each rounded, and
// clamped to 0..255 where the colour lies outside the gamut); alpha 255.
TColor32 SrgbNear(const LabColour& lab);

// CIEDE2000 with kL = kC = kH = 1, as Sharma, Wu and Dalal (2005) give it. Symmetric: the
// order of the arguments does not change a bit of the result.
double DeltaE2000(const LabColour& one, const LabColour& other);

// Parts of the formula, for bounds over many colours at once: the lightness weight S_L for a
// mean lightness; sqrt(C^7 / (C^7 + 25^7)), which G and R_C take from a mean chroma; and T and
// the rotation angle (degrees) for a mean hue h' in degrees.
double LightnessWeight(double mean_lightness);
double ChromaFactor(double mean_chroma);
double HueWeight(double mean_hue);
double RotationAngle(double mean_hue);
