/*
 * Forwards to the shared scan loop, so that a copy is built for AVX2.
 */
#include "engine/selection/ScanLoops.h"

void avx2::ScanLoop(const TColor32* source, std::size_t count, const ChannelWindow& r, const ChannelWindow& g,
                    const ChannelWindow& b, TColor32* mask, TColor32* picture)
{
    ::ScanLoop(source, count, r, g, b, mask, picture);
}
