#include "profiles/ShownSelection.h"

#include "engine/selection/Feather.h"

#include <algorithm>
#include <array>
#include <variant>

namespace {

constexpr std::size_t chunk = ColourTable<std::uint16_t>::chunk;
constexpr std::uint16_t known = 256;

bool IsPerceptual(const ColourRangeKind& range)
{
    return std::holds_alternative<PerceptualRange>(range);
}

// The box and hue ranges of a list, as the kept ranges of a selection, and their places.
RangeSelection PlainRanges(const std::vector<ColourRangeKind>& ranges, int feather, std::vector<std::size_t>& places)
{
    RangeSelection plain;
    plain.feather = feather;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (!IsPerceptual(ranges[i])) {
            plain.kept.push_back(ranges[i]);
            places.push_back(i);
        }
    return plain;
}

TColor32 Opaque(const CentralColour& c)
{
    return 0xFF000000u | static_cast<TColor32>(c.red) << 16 | static_cast<TColor32>(c.green) << 8 |
           static_cast<TColor32>(c.blue);
}

}  // namespace

ShownPerceptualWeights::ShownPerceptualWeights(const PerceptualRange& range, int feather, const ShownColours& colours)
    : centre_(::LabOf(Opaque(range.centre))), limit_(range.limit), feather_(feather), colours_(colours)
{
}

double ShownPerceptualWeights::DeltaE(TColor32 stored) const
{
    return DeltaE2000(centre_, colours_.LabOf(stored));
}

int ShownPerceptualWeights::PlainWeight(TColor32 stored) const
{
    return WeightOf(DeltaE(stored) - limit_, feather_);
}

void ShownPerceptualWeights::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    std::array<std::uint16_t, chunk> entries;
    for (std::size_t done = 0; done < count; done += chunk) {
        const std::size_t n = std::min(chunk, count - done);
        weights_.Look(
            stored + done, n, entries.data(), [this](const TColor32* colours, std::size_t m, std::uint16_t* e) {
                std::array<double, 3 * chunk> linear;
                colours_.LinearSrgb(colours, m, linear.data());
                for (std::size_t i = 0; i < m; ++i) {
                    const LabColour lab = LabOfLinear(linear[3 * i], linear[3 * i + 1], linear[3 * i + 2]);
                    e[i] = static_cast<std::uint16_t>(known + WeightOf(DeltaE2000(centre_, lab) - limit_, feather_));
                }
            });
        for (std::size_t i = 0; i < n; ++i) weights[done + i] = static_cast<std::uint8_t>(entries[i] - known);
    }
}

ShownSelection::ShownSelection(const RangeSelection& selection, std::shared_ptr<ShownColours> colours)
    : selection_(selection), colours_(std::move(colours))
{
    const auto weights_of = [this](const std::vector<ColourRangeKind>& ranges, auto& into) {
        for (const ColourRangeKind& range : ranges)
            into.push_back(IsPerceptual(range) ? std::make_unique<ShownPerceptualWeights>(
                                                     std::get<PerceptualRange>(range), selection_.feather, *colours_)
                                               : nullptr);
    };
    weights_of(selection_.kept, kept_);
    weights_of(selection_.excluded, excluded_);
}

ShownPerceptualWeights* ShownSelection::Perceptual(bool kept, std::size_t index) const
{
    return (kept ? kept_ : excluded_)[index].get();
}

ShownSelectionScanner::ShownSelectionScanner(const ShownSelection& shared)
    : shared_(shared),
      kept_plain_(PlainRanges(shared.Selection().kept, shared.Selection().feather, kept_plain_index_)),
      excluded_plain_(PlainRanges(shared.Selection().excluded, shared.Selection().feather, excluded_plain_index_))
{
    needs_srgb_ = !kept_plain_index_.empty() || !excluded_plain_index_.empty();
}

// The largest weight of the kept (or excluded) ranges.
void ShownSelectionScanner::LargestWeights(bool kept, const TColor32* stored, const TColor32* shown, std::size_t count,
                                           std::uint8_t* weights)
{
    const std::vector<ColourRangeKind>& ranges = kept ? shared_.Selection().kept : shared_.Selection().excluded;
    const bool plain = !(kept ? kept_plain_index_ : excluded_plain_index_).empty();
    if (plain)
        (kept ? kept_plain_ : excluded_plain_).Weights(shown, count, weights);
    else
        std::fill(weights, weights + count, std::uint8_t{0});
    std::array<std::uint8_t, chunk> one;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        ShownPerceptualWeights* perceptual = shared_.Perceptual(kept, r);
        if (!perceptual) continue;
        perceptual->Weights(stored, count, one.data());
        for (std::size_t i = 0; i < count; ++i) weights[i] = std::max(weights[i], one[i]);
    }
}

void ShownSelectionScanner::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    std::array<TColor32, chunk> shown;
    std::array<std::uint8_t, chunk> excluded;
    const bool hard = shared_.Selection().feather == 0;
    for (std::size_t done = 0; done < count; done += chunk) {
        const std::size_t n = std::min(chunk, count - done);
        const TColor32* c = stored + done;
        std::uint8_t* w = weights + done;
        if (needs_srgb_) shared_.Colours().Srgb(c, n, shown.data());
        LargestWeights(true, c, shown.data(), n, w);
        if (shared_.Selection().excluded.empty()) continue;
        LargestWeights(false, c, shown.data(), n, excluded.data());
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
    const PixelVerdict kept_plain = kept_plain_.Explain(shown), excluded_plain = excluded_plain_.Explain(shown);
    const int feather = shared_.Selection().feather;
    PixelVerdict verdict;
    const auto judge = [&](bool kept, const std::vector<RangeVerdict>& plain, const std::vector<std::size_t>& places,
                           std::vector<RangeVerdict>& verdicts, int& largest, std::optional<std::size_t>& deciding) {
        const std::size_t ranges = (kept ? shared_.Selection().kept : shared_.Selection().excluded).size();
        verdicts.resize(ranges);
        for (std::size_t j = 0; j < places.size(); ++j) verdicts[places[j]] = plain[j];
        for (std::size_t i = 0; i < ranges; ++i) {
            if (const ShownPerceptualWeights* perceptual = shared_.Perceptual(kept, i)) {
                const double delta_e = perceptual->DeltaE(stored);
                const double limit =
                    std::get<PerceptualRange>((kept ? shared_.Selection().kept : shared_.Selection().excluded)[i])
                        .limit;
                verdicts[i] = {std::max(delta_e - limit, 0.0), WeightOf(delta_e - limit, feather), delta_e};
            }
            if (verdicts[i].weight > largest) {
                largest = verdicts[i].weight;
                deciding = i;
            }
        }
    };
    judge(true, kept_plain.kept, kept_plain_index_, verdict.kept, verdict.kept_weight, verdict.deciding_kept);
    judge(false, excluded_plain.kept, excluded_plain_index_, verdict.excluded, verdict.excluded_weight,
          verdict.deciding_excluded);
    verdict.weight = CombinedWeight(verdict.kept_weight, verdict.excluded_weight);
    return verdict;
}
