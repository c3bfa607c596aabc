/*
 * Forwards to the shared regrey loop, so that a copy is built for AVX2.
 */
#include "engine/selection/GreyLoop.h"

void avx2::RegreyLoop(const TColor32* source, const TColor32* mask, std::size_t count, const LumaWeights& luma,
                      TColor32* picture)
{
    ::RegreyLoop(source, mask, count, luma, picture);
}
