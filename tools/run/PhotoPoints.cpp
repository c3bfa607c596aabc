/*
 * Turns the points and sample corners that the options give in per cent into pixels, once a
 * photo's size is known. One visitor, ForEachPoint, finds them for both the question whether there
 * are shares and the work of resolving them, so a new kind of point has to be added there alone.
 * Resolving works on a copy and clears each share it has used.
 */
#include "tools/run/PhotoPoints.h"

#include "base/Errors.h"

#include <algorithm>

namespace {

// Each point of the options, and each sample, whether the options are const or not.
template <typename SomeOptions, typename VisitPoint, typename VisitSample>
void ForEachPoint(SomeOptions& options, const VisitPoint& visit_point, const VisitSample& visit_sample)
{
    for (auto* ranges : {&options.selection.kept, &options.selection.excluded})
        for (auto& range : *ranges) {
            // A range holds one alternative, so at most one of the three tests matches; colours
            // and hues have no point and pass by.
            if (auto* pick = std::get_if<GivenPick>(&range)) visit_point(pick->at);
            if (auto* keep = std::get_if<GivenKeep>(&range)) visit_point(keep->at);
            if (auto* sample = std::get_if<GivenSample>(&range)) visit_sample(*sample);
        }
    for (auto& seed : options.selection.seeds) visit_point(seed);
    for (auto& at : options.explain) visit_point(at);
}

bool HasShares(const GivenSample& sample)
{
    return std::any_of(sample.edge_per_cent.begin(), sample.edge_per_cent.end(),
                       [](const std::optional<double>& edge) { return edge.has_value(); });
}

void InPixels(GivenSample& sample, std::int32_t width, std::int32_t height)
{
    // A sample wholly in pixels stays as it stands, without the check below.
    if (!HasShares(sample)) return;
    const auto edge = [&](std::size_t k, std::int32_t given, std::int32_t size) {
        return sample.edge_per_cent[k] ? EdgeOfShare(*sample.edge_per_cent[k], size) : given;
    };
    PixelArea& a = sample.area;
    // PixelArea counts its right and bottom in, while shares fall on edges between pixels; so a
    // given right of 99 is edge 100 here, and goes back to 99 at the end.
    const std::int32_t left = edge(0, a.left, width), top = edge(1, a.top, height);
    const std::int32_t right = edge(2, a.right + 1, width), bottom = edge(3, a.bottom + 1, height);
    if (right <= left || bottom <= top) {
        throw Exception("the area " + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
                        "," + std::to_string(bottom) + " of --sample holds no pixel of the " + std::to_string(width) +
                        "x" + std::to_string(height) + " image");
    }
    a = {left, top, right - 1, bottom - 1};
    sample.edge_per_cent = {};
}

}  // namespace

bool HasSharesOfTheSize(const Options& options)
{
    bool any = false;
    // A share of 0 per cent counts too, as the test is for a value being there.
    ForEachPoint(
        options, [&](const PickedPixel& at) { any = any || at.x_per_cent || at.y_per_cent; },
        [&](const GivenSample& sample) { any = any || HasShares(sample); });
    return any;
}

Options WithPointsInPixels(const Options& options, std::int32_t width, std::int32_t height)
{
    Options resolved = options;
    ForEachPoint(
        resolved,
        [&](PickedPixel& at) {
            // Each axis goes by itself: a column in per cent may stand beside a row in pixels.
            if (at.x_per_cent) at.x = PixelOfShare(*at.x_per_cent, width);
            if (at.y_per_cent) at.y = PixelOfShare(*at.y_per_cent, height);
            at.x_per_cent = at.y_per_cent = std::nullopt;
        },
        [&](GivenSample& sample) { InPixels(sample, width, height); });
    return resolved;
}
