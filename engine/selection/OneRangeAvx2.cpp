/*
 * Runs the shared soft box and hue loops under their avx2 names, for callers that have checked
 * CpuHasAvx2.
 */
#include "engine/selection/ScanLoops.h"

// The leading :: reaches the shared loop rather than this function's own name.
void avx2::SoftBoxLoop(const TColor32* source, std::size_t count, const SoftBox& box, TColor32* mask, TColor32* picture)
{
    ::SoftBoxLoop(source, count, box, mask, picture);
}

void avx2::HueLoop(const TColor32* source, std::size_t count, const HueRange& range, TColor32* mask, TColor32* picture)
{
    ::HueLoop(source, count, range, mask, picture);
}
