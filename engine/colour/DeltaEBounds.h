// How far CIEDE2000 can range between one colour and a whole box of Lab colours: bounds that
// hold for every colour in the box, and that close in on the true values as the box shrinks.
#pragma once

#include "engine/colour/CieLab.h"

struct DeltaEBounds {
    double low = 0, high = 0;
};

// Every colour whose L*, a* and b* lie within the box differs from the centre by no less than
// `low` and no more than `high`, as DeltaE2000 computes it (give or take its rounding).
DeltaEBounds DeltaE2000Over(const LabColour& centre, const LabBounds& box);
