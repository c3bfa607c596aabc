/*
 * Makes one weigher for each range of a selection, joins their weights into one weight per stored
 * pixel, and turns those into mask and picture. For each chunk, the largest kept weight is found
 * first, then the largest excluded weight, and the two are combined. A scanner holds only a
 * reference to the shared selection, which must outlive it. Explain does not use the weighers: it
 * judges a single pixel range by range, to record each verdict and which range decided.
 */
#include "profiles/ShownSelection.h"

#include "engine/selection/Feather.h"

#include <algorithm>
#include <array>
#include <variant>

namespace {

// The size of the stack buffers below. LargestWeights does not split its input, so its callers
// must pass no more than this.
constexpr std::size_t chunk = 1024;

// How a range sees a pixel, from its shown colours.
RangeVerdict VerdictOf(const ColourRangeKind& range, TColor32 shown, double delta_e, int feather)
{
    if (const auto* box = std::get_if<ColourBox>(&range)) return BoxVerdict(*box, shown, feather);
    if (const auto* hue = std::get_if<HueRange>(&range)) return HueVerdict(*hue, shown, feather);
    RangeVerdict verdict;
    const double limit = std::get<PerceptualRange>(range).limit;
    // With a limit of 10, a delta_e of 12.5 gives an excess of 2.5. A delta_e of 8 gives an excess
    // of 0, while WeightOf still receives -2.
    verdict.excess = std::max(delta_e - limit, 0.0);
    verdict.weight = WeightOf(delta_e - limit, feather);
    verdict.delta_e = delta_e;
    return verdict;
}

}  // namespace

ShownSelection::ShownSelection(const RangeSelection& selection, std::shared_ptr<ShownColours> colours, unsigned threads)
    : selection_(selection), colours_(std::move(colours))
{
    // ShownColours cannot be copied, so the weighers work on the object that colours_ keeps alive.
    // The weigher lists are declared after colours_ and so are destroyed before it.
    const auto weighing = [this, threads](const std::vector<ColourRangeKind>& ranges, auto& into) {
        for (const ColourRangeKind& range : ranges) {
            const int feather = selection_.feather;
            if (const auto* box = std::get_if<ColourBox>(&range))
                into.push_back(
                    std::make_unique<ShownBoxWeights>(box->centre, box->thresholds, feather, *colours_, threads));
            else if (const auto* perceptual = std::get_if<PerceptualRange>(&range))
                into.push_back(std::make_unique<ShownPerceptualWeights>(*perceptual, feather, *colours_, threads));
            else
                into.push_back(
                    std::make_unique<ShownHueWeights>(std::get<HueRange>(range), feather, *colours_, threads));
        }
    };
    // Each list is filled in the order of its ranges, so one index serves both selection_.kept and
    // kept_. LargestWeights depends on this.
    weighing(selection_.kept, kept_);
    weighing(selection_.excluded, excluded_);
}

StoredWeights& ShownSelection::Weighing(bool kept, std::size_t index) const
{
    // The index is not checked and must be below the number of ranges in the chosen list.
    return *(kept ? kept_ : excluded_)[index];
}

ShownSelectionScanner::ShownSelectionScanner(const ShownSelection& shared) : shared_(shared) {}

// The largest weight of the kept (or excluded) ranges.
void ShownSelectionScanner::LargestWeights(bool kept, const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    const std::size_t ranges = (kept ? shared_.Selection().kept : shared_.Selection().excluded).size();
    // With no ranges there is no weigher 0 to ask. An empty kept list therefore gives every pixel
    // a kept weight of 0.
    if (ranges == 0) return std::fill(weights, weights + count, std::uint8_t{0});
    // The first range writes straight into the result, so the scratch buffer is needed only from
    // the second range on.
    shared_.Weighing(kept, 0).Weights(stored, count, weights);
    std::array<std::uint8_t, chunk> one;
    for (std::size_t r = 1; r < ranges; ++r) {
        shared_.Weighing(kept, r).Weights(stored, count, one.data());
        for (std::size_t i = 0; i < count; ++i) weights[i] = std::max(weights[i], one[i]);
    }
}

void ShownSelectionScanner::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    std::array<std::uint8_t, chunk> excluded;
    const bool hard = shared_.Selection().feather == 0;
    for (std::size_t done = 0; done < count; done += chunk) {
        const std::size_t n = std::min(chunk, count - done);
        std::uint8_t* w = weights + done;
        LargestWeights(true, stored + done, n, w);
        // The kept weights already stand in the output, so without excluded ranges they are the
        // answer.
        if (shared_.Selection().excluded.empty()) continue;
        LargestWeights(false, stored + done, n, excluded.data());
        // Without a feather the bit mask serves for weights of 0 and 255: 255 & ~255 is 0, and 255
        // & ~0 stays 255. Weights in between need CombinedWeight.
        for (std::size_t i = 0; i < n; ++i)
            w[i] = hard ? static_cast<std::uint8_t>(w[i] & ~excluded[i])
                        : static_cast<std::uint8_t>(CombinedWeight(w[i], excluded[i]));
    }
}

void ShownSelectionScanner::Scan(const TColor32* stored, std::size_t count, TColor32* mask, TColor32* picture)
{
    std::array<std::uint8_t, chunk> weights;
    for (std::size_t done = 0; done < count; done += chunk) {
        const std::size_t n = std::min(chunk, count - done);
        Weights(stored + done, n, weights.data());
        OutputsOfWeights(stored + done, weights.data(), n, shared_.Selection().feather == 0, mask + done,
                         picture + done);
    }
}

PixelVerdict ShownSelectionScanner::Explain(TColor32 stored)
{
    const TColor32 shown = shared_.Colours().SrgbOf(stored);
    // Taken from the stored pixel, not from `shown`, so that perceptual ranges see the colour
    // before it is clipped and rounded.
    const LabColour lab = shared_.Colours().LabOf(stored);
    const RangeSelection& selection = shared_.Selection();
    PixelVerdict verdict;
    const auto judge = [&](const std::vector<ColourRangeKind>& ranges, std::vector<RangeVerdict>& verdicts,
                           int& largest, std::optional<std::size_t>& deciding) {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const ColourRangeKind& range = ranges[i];
            const auto* perceptual = std::get_if<PerceptualRange>(&range);
            // The centre is already an sRGB colour and skips the profile; only the pixel goes
            // through it. Box and hue ranges get 0, which VerdictOf does not read for them.
            const double delta_e =
                perceptual ? DeltaE2000(LabOf(0xFF000000u | static_cast<TColor32>(perceptual->centre.red << 16 |
                                                                                  perceptual->centre.green << 8 |
                                                                                  perceptual->centre.blue)),
                                        lab)
                           : 0;
            verdicts.push_back(VerdictOf(range, shown, delta_e, selection.feather));
            // Only a larger weight takes over, so the first of equals decides: weights 80, 200,
            // 200 give index 1. If no weight exceeds the starting value, `deciding` is left as it
            // was.
            if (verdicts.back().weight > largest) {
                largest = verdicts.back().weight;
                deciding = i;
            }
        }
    };
    judge(selection.kept, verdict.kept, verdict.kept_weight, verdict.deciding_kept);
    judge(selection.excluded, verdict.excluded, verdict.excluded_weight, verdict.deciding_excluded);
    verdict.weight = CombinedWeight(verdict.kept_weight, verdict.excluded_weight);
    return verdict;
}
