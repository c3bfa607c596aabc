// Keeping pixels by hue rather than by a box of red, green and blue: a hue (HSV, degrees)
// within a width of a central hue, going round at 360, and a saturation of at least a minimum.
// Greys have no hue and are never in a hue range.
#pragma once

#include "engine/pixels/Color32.h"

#include <optional>

struct HueRange {
    int hue = 0;              // degrees, 0..359
    int width = 15;           // degrees either side, 0..180
    int min_saturation = 20;  // per cent, 0..100
};

// The HSV hue in degrees, [0, 360); none for a grey (red = green = blue).
std::optional<double> HueOf(TColor32 c);
// The HSV saturation in per cent: 100 (max - min) / max, 0 for black.
double SaturationOf(TColor32 c);
// Degrees between two hues the short way round the circle, 0..180.
double HueDistance(double a, double b);

// The exact rule, in whole numbers: no rounding decides a pixel on the edge of the range. A
// pixel is in the range when it is no grey and both halves hold.
bool InHueRange(TColor32 c, const HueRange& range);
bool HueWithinWidth(TColor32 c, const HueRange& range);  // false for a grey
bool SaturationEnough(TColor32 c, const HueRange& range);

// How far a pixel lies outside the range: 0 inside it; else the larger of the degrees beyond
// the width and the per-cent points below the minimum saturation. A grey is infinitely far.
double HueExcess(TColor32 c, const HueRange& range);
