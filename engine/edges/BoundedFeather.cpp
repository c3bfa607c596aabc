/*
 * Limits a feather by distance before connectivity: a Euclidean grow of the region marks what lies
 * within the bound, and the region then spreads only through edge pixels so marked.
 */
#include "engine/edges/BoundedFeather.h"

#include "engine/edges/DistanceMorph.h"
#include "engine/regions/ConnectedRegions.h"

#include <algorithm>

int DefaultFeatherBound(std::int32_t width, std::int32_t height)
{
    // Adding half the divisor rounds to nearest: 1350 gives 1500 / 300 = 5, 1349 still 4.
    return std::max(4, (std::max(width, height) + 150) / 300);
}

void GrowIntoEdgeWithin(MaskBits& region, const MaskBits& edge, int bound)
{
    const DistanceMorph near(region.Width(), region.Height(), DistanceMorph::Direction::grow, bound);
    MaskBits reachable(region.Width(), region.Height(), MaskBits::Unset{});
    const auto rows = [&region](std::int32_t y) { return region.Row(y); };
    constexpr std::int32_t band = 256;  // rows made at once, to hold 2 bytes a pixel of only so many
    // Each band also reads region rows up to `bound` outside it, so region must stay unchanged
    // until the last band is made.
    for (std::int32_t y = 0; y < region.Height(); y += band)
        near.MakeRows(y, std::min(band, region.Height() - y), rows, reachable.Row(y));
    for (std::int32_t y = 0; y < region.Height(); ++y) {
        std::uint64_t* row = reachable.Row(y);
        const std::uint64_t* within = edge.Row(y);
        for (std::size_t w = 0; w < reachable.WordsPerRow(); ++w) row[w] &= within[w];
    }
    GrowIntoEdge(region, reachable);
}
