/*
 * Gives three of the inline loops in ScanLoops.h a linkable copy under avx2. The leading ::
 * selects the global loop; without it, name lookup would find the avx2 wrapper itself first.
 */
#include "engine/selection/ScanLoops.h"

void avx2::HardOutputsLoop(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                           TColor32* picture)
{
    ::HardOutputsLoop(source, weights, count, mask, picture);
}

void avx2::SoftOutputsLoop(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                           TColor32* picture)
{
    ::SoftOutputsLoop(source, weights, count, mask, picture);
}

void avx2::HueFlagsLoop(const TColor32* source, std::size_t count, const HueRange& range, std::uint8_t* weights)
{
    ::HueFlagsLoop(source, count, range, weights);
}
