/*
 * Weighs pixels against several ranges and makes mask and picture from the result. The
 * SelectionScanner wraps each range in a ScannedRange once, so that what a perceptual range learns
 * about colours lasts between calls. CombinedWeights takes the largest weight of the kept ranges
 * and reduces it by the largest of the excluded ones; OutputsOfWeights turns that into pixels,
 * except that Scan hands a lone box or hue range to ScanOneRange. Explain follows the same rule
 * for one colour, but records each range's verdict.
 */
#include "engine/selection/RangeSelection.h"

#include "engine/selection/ChannelIntervals.h"
#include "engine/pixels/CpuFeatures.h"
#include "engine/selection/Feather.h"
#include "engine/selection/PixelRules.h"
#include "engine/selection/ScanLoops.h"

#include <algorithm>
#include <array>

// One range of the selection: each pixel's weight for it, and how it sees one pixel.
class ScannedRange {
public:
    // The ranges are deleted through pointers to this base, which needs the destructor to be
    // virtual.
    virtual ~ScannedRange() = default;
    virtual void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) = 0;
    virtual RangeVerdict Explain(TColor32 c) = 0;
};

RangeVerdict BoxVerdict(const ColourBox& box, TColor32 c, int feather)
{
    RangeVerdict verdict;
    verdict.excess = BoxExcess(c, box.centre, box.thresholds);
    verdict.weight = WeightOf(verdict.excess, feather);
    const int value[3] = {RedOf32(c), GreenOf32(c), BlueOf32(c)};
    const std::int32_t centre[3] = {box.centre.red, box.centre.green, box.centre.blue};
    const int threshold[3] = {box.thresholds.red, box.thresholds.green, box.thresholds.blue};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t apart = std::int64_t{value[i]} - centre[i];
        const std::int64_t distance = apart < 0 ? -apart : apart;
        // Not raised to 0, so a negative figure shows the room left: value 120 against centre 100
        // and threshold 40 gives distance 20 and -20 beyond.
        verdict.channels.push_back({value[i], distance, distance - threshold[i]});
    }
    return verdict;
}

RangeVerdict HueVerdict(const HueRange& range, TColor32 c, int feather)
{
    RangeVerdict verdict;
    verdict.excess = HueExcess(c, range);
    verdict.weight = WeightOf(verdict.excess, feather);
    HueStanding& standing = verdict.hue.emplace();
    standing.hue = HueOf(c);
    // A grey has no hue to measure, so the distances stay 0 and within_width stays false.
    if (standing.hue) {
        standing.distance = HueDistance(*standing.hue, range.hue);
        standing.beyond_width = standing.distance - range.width;
        // Asked of the whole-number rule rather than read from beyond_width, whose floating-point
        // value may round across the edge.
        standing.within_width = HueWithinWidth(c, range);
    }
    standing.saturation = SaturationOf(c);
    standing.short_of_saturation = range.min_saturation - standing.saturation;
    standing.saturation_enough = SaturationEnough(c, range);
    return verdict;
}

namespace {

// Besides the box itself, which Explain uses, it holds channel windows for the hard edge and a
// SoftBox for the feathered one.
class BoxWeights final : public ScannedRange {
public:
    BoxWeights(const ColourBox& box, int feather)
        : box_(box), soft_(SoftBoxOf(box.centre, box.thresholds, feather)), feather_(feather)
    {
        const std::int32_t centre[3] = {box.centre.red, box.centre.green, box.centre.blue};
        const int threshold[3] = {box.thresholds.red, box.thresholds.green, box.thresholds.blue};
        for (int i = 0; i < 3; ++i) {
            // Levels run from 0 to 255, so clamping to -1..256 changes no answer. Centre 20 with
            // threshold 40 gives -1..60; centre 300 with threshold 10 gives 256..256, which no
            // level meets. The sums are taken in 64 bits, as the centre may be near the ends of
            // its type.
            windows_.low[i] =
                static_cast<int>(std::clamp<std::int64_t>(std::int64_t{centre[i]} - threshold[i], -1, 256));
            windows_.high[i] =
                static_cast<int>(std::clamp<std::int64_t>(std::int64_t{centre[i]} + threshold[i], -1, 256));
        }
    }

    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) override
    {
        if (feather_ == 0) return IntervalFlags(source, count, windows_, weights);
        for (std::size_t i = 0; i < count; ++i) weights[i] = static_cast<std::uint8_t>(SoftBoxWeight(source[i], soft_));
    }

    RangeVerdict Explain(TColor32 c) override { return BoxVerdict(box_, c, feather_); }

private:
    ColourBox box_;
    SoftBox soft_;
    ChannelIntervals windows_;
    int feather_;
};

class HueWeights final : public ScannedRange {
public:
    HueWeights(const HueRange& range, int feather) : range_(range), feather_(feather) {}

    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) override
    {
        // With no feather a yes-or-no flag is enough, from a loop that has an AVX2 form; otherwise
        // the excess of each pixel is needed.
        if (feather_ == 0) {
#if defined(SELKORA_AVX2)
            if (CpuHasAvx2()) return avx2::HueFlagsLoop(source, count, range_, weights);
#endif
            return HueFlagsLoop(source, count, range_, weights);
        }
        for (std::size_t i = 0; i < count; ++i)
            weights[i] = static_cast<std::uint8_t>(WeightOf(HueExcess(source[i], range_), feather_));
    }

    RangeVerdict Explain(TColor32 c) override
    {
        return HueVerdict(range_, c, feather_);
    }

private:
    HueRange range_;
    int feather_;
};

// Keeps its PerceptualWeights for its whole life, so a colour met in one chunk need not be worked
// out again in the next.
class PerceptualRangeWeights final : public ScannedRange {
public:
    PerceptualRangeWeights(const PerceptualRange& range, int feather) : limit_(range.limit), weights_(range, feather) {}

    void Weights(const TColor32* source, std::size_t count, std::uint8_t* weights) override
    {
        weights_.Weights(source, count, weights);
    }

    RangeVerdict Explain(TColor32 c) override
    {
        // DeltaE and PlainWeight evaluate the colour afresh, so explaining a pixel neither uses
        // nor fills the kept weights.
        RangeVerdict verdict;
        verdict.delta_e = weights_.DeltaE(c);
        verdict.excess = std::max(*verdict.delta_e - limit_, 0.0);
        verdict.weight = weights_.PlainWeight(c);
        return verdict;
    }

private:
    double limit_;
    PerceptualWeights weights_;
};

std::unique_ptr<ScannedRange> RangeOf(const ColourRangeKind& kind, int feather)
{
    return std::visit(
        [feather](const auto& range) -> std::unique_ptr<ScannedRange> {
            using Kind = std::decay_t<decltype(range)>;
            // The last branch takes whatever is neither a box nor a hue range; a further kind in
            // the variant would land there.
            if constexpr (std::is_same_v<Kind, ColourBox>)
                return std::make_unique<BoxWeights>(range, feather);
            else if constexpr (std::is_same_v<Kind, HueRange>)
                return std::make_unique<HueWeights>(range, feather);
            else
                return std::make_unique<PerceptualRangeWeights>(range, feather);
        },
        kind);
}

// The pixels are worked on a chunk at a time, small enough for the weights to stay in the
// nearest cache.
constexpr std::size_t chunk = 2048;

// The largest weight of the ranges, into `weights`.
void LargestWeights(std::vector<std::unique_ptr<ScannedRange>>& ranges, const TColor32* source, std::size_t count,
                    std::uint8_t* weights)
{
    std::fill(weights, weights + count, std::uint8_t{0});
    // Holds one chunk: `count` must not exceed it, which callers see to by splitting the run.
    std::array<std::uint8_t, chunk> one;
    for (const auto& range : ranges) {
        range->Weights(source, count, one.data());
        for (std::size_t i = 0; i < count; ++i) weights[i] = std::max(weights[i], one[i]);
    }
}

void HardOutputsPlain(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                      TColor32* picture)
{
    HardOutputsLoop(source, weights, count, mask, picture);
}

void SoftOutputsPlain(const TColor32* source, const std::uint8_t* weights, std::size_t count, TColor32* mask,
                      TColor32* picture)
{
    SoftOutputsLoop(source, weights, count, mask, picture);
}

}  // namespace

void OutputsOfWeights(const TColor32* source, const std::uint8_t* weights, std::size_t count, bool hard, TColor32* mask,
                      TColor32* picture)
{
#if defined(SELKORA_AVX2)
    if (CpuHasAvx2())
        return hard ? avx2::HardOutputsLoop(source, weights, count, mask, picture)
                    : avx2::SoftOutputsLoop(source, weights, count, mask, picture);
#endif
    hard ? HardOutputsPlain(source, weights, count, mask, picture)
         : SoftOutputsPlain(source, weights, count, mask, picture);
}

SelectionScanner::SelectionScanner(const RangeSelection& selection) : selection_(selection)
{
    // The selection's order is kept, so an index into kept_ or excluded_, as Explain reports it,
    // also finds the range in the selection.
    for (const ColourRangeKind& range : selection.kept) kept_.push_back(RangeOf(range, selection.feather));
    for (const ColourRangeKind& range : selection.excluded) excluded_.push_back(RangeOf(range, selection.feather));
}

// Defined here, where ScannedRange is complete; the header only declares it, and unique_ptr must
// see the whole type to delete it.
SelectionScanner::~SelectionScanner() = default;

void SelectionScanner::CombinedWeights(const TColor32* source, std::size_t count, std::uint8_t* weights)
{
    LargestWeights(kept_, source, count, weights);
    if (excluded_.empty()) return;
    std::array<std::uint8_t, chunk> excluded;
    LargestWeights(excluded_, source, count, excluded.data());
    if (selection_.feather == 0) {
        // Without feather the weights are 0 or 255, so bits do the work of CombinedWeight: an
        // excluded 255 inverts to 0 and clears the weight, an excluded 0 inverts to 255 and leaves
        // it.
        for (std::size_t i = 0; i < count; ++i) weights[i] &= static_cast<std::uint8_t>(~excluded[i]);
        return;
    }
    // A kept 200 and an excluded 55 give 157, from 200 * 200 / 255 = 156.86.
    for (std::size_t i = 0; i < count; ++i)
        weights[i] = static_cast<std::uint8_t>(CombinedWeight(weights[i], excluded[i]));
}

void SelectionScanner::Weights(const TColor32* source, std::size_t count, std::uint8_t* weights)
{
    for (std::size_t done = 0; done < count; done += chunk)
        CombinedWeights(source + done, std::min(chunk, count - done), weights + done);
}

OneRange OneRangeOf(const ColourRangeKind& range, int feather)
{
    OneRange one;
    one.feather = feather;
    if (const auto* box = std::get_if<ColourBox>(&range)) {
        one.centre = box->centre;
        one.thresholds = box->thresholds;
    } else {
        // A perceptual range would make std::get throw, so callers must rule it out, as Scan does.
        one.hue = std::get<HueRange>(range);
    }
    return one;
}

void SelectionScanner::Scan(const TColor32* source, std::size_t count, TColor32* mask, TColor32* picture)
{
    // One box or hue range alone: the scans of Go and of the one-range tool, as they are.
    if (selection_.kept.size() == 1 && selection_.excluded.empty() &&
        !std::holds_alternative<PerceptualRange>(selection_.kept[0])) {
        return ScanOneRange(source, count, OneRangeOf(selection_.kept[0], selection_.feather), mask, picture);
    }
    std::array<std::uint8_t, chunk> weights;
    for (std::size_t done = 0; done < count; done += chunk) {
        const std::size_t n = std::min(chunk, count - done);
        const TColor32* c = source + done;
        CombinedWeights(c, n, weights.data());
        OutputsOfWeights(c, weights.data(), n, selection_.feather == 0, mask + done, picture + done);
    }
}

PixelVerdict SelectionScanner::Explain(TColor32 c)
{
    PixelVerdict verdict;
    // The largest weight starts at 0 and must be exceeded, so the first of equal ranges decides
    // and a weight of 0 names none.
    const auto judge = [c](auto& ranges, std::vector<RangeVerdict>& verdicts, int& largest,
                           std::optional<std::size_t>& deciding) {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            verdicts.push_back(ranges[i]->Explain(c));
            if (verdicts.back().weight > largest) {
                largest = verdicts.back().weight;
                deciding = i;
            }
        }
    };
    judge(kept_, verdict.kept, verdict.kept_weight, verdict.deciding_kept);
    judge(excluded_, verdict.excluded, verdict.excluded_weight, verdict.deciding_excluded);
    // For weights of 0 and 255 this gives the same as the bit form in CombinedWeights, so it
    // serves with and without feather.
    verdict.weight = CombinedWeight(verdict.kept_weight, verdict.excluded_weight);
    return verdict;
}
