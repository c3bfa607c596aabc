#include "engine/colour/DeltaEBounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// The formula (CieLab.cpp) term by term over intervals. With x = dC' / S_C and y = dH' / S_H,
// dE^2 = (dL / S_L)^2 + x^2 + y^2 + R_T x y, and |R_T| < 2; so the bounds come from bounds on
// |dL| / S_L, |x|, |y| and |R_T|. The same G stretches a* of both colours, but G is taken
// here for each of them alone, which only widens the bounds.
namespace {

struct Interval {
    double low = 0, high = 0;
};

// An arc of hues in degrees, from low up to high (high - low < 360); high may pass 360.
struct HueArc {
    double low = 0, high = 360;
    bool Whole() const { return high - low >= 360; }
};

constexpr HueArc whole_circle{0, 360};

double Degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double Nearest(double value, Interval range)
{
    return std::clamp(value, range.low, range.high);
}

double Farthest(double value, Interval range)
{
    return std::abs(range.low - value) > std::abs(range.high - value) ? range.low : range.high;
}

// C over a rectangle of (a, b).
Interval ChromaOver(Interval a, Interval b)
{
    return {std::hypot(Nearest(0, a), Nearest(0, b)), std::hypot(Farthest(0, a), Farthest(0, b))};
}

// The hues of a rectangle of (a, b): a rectangle that keeps clear of grey sees its corners
// within 180 degrees of its middle; one that holds or touches grey has every hue.
HueArc HuesOver(Interval a, Interval b)
{
    if (a.low <= 0 && a.high >= 0 && b.low <= 0 && b.high >= 0) return whole_circle;
    const double middle = Degrees(std::atan2((b.low + b.high) / 2, (a.low + a.high) / 2));
    double from = 0, to = 0;
    // (A point or a segment has fewer corners.)
    const double corners_a[] = {a.low, a.high}, corners_b[] = {b.low, b.high};
    for (int i = 0; i < (a.low == a.high ? 1 : 2); ++i)
        for (int j = 0; j < (b.low == b.high ? 1 : 2); ++j) {
            double apart = Degrees(std::atan2(corners_b[j], corners_a[i])) - middle;
            if (apart > 180) apart -= 360;
            if (apart < -180) apart += 360;
            from = std::min(from, apart);
            to = std::max(to, apart);
        }
    const double slack = 1e-9;
    return {middle + from - slack, middle + to + slack};
}

// 1 + G as G ranges over the mean chromas between `low` and `high`: G falls as C rises.
Interval StretchOver(Interval mean_chroma)
{
    return {1 + 0.5 * (1 - ChromaFactor(mean_chroma.high)), 1 + 0.5 * (1 - ChromaFactor(mean_chroma.low))};
}

Interval Scaled(Interval stretch, Interval a)
{
    const auto [low, high] =
        std::minmax({stretch.low * a.low, stretch.low * a.high, stretch.high * a.low, stretch.high * a.high});
    return {low, high};
}

// |sin(d / 2)| for d over an interval of hue differences.
Interval HalfSineOver(Interval d)
{
    if (d.high - d.low >= 360) return {0, 1};
    const auto holds = [&](double phase) {  // a point phase + k 360 within d
        return std::floor((d.high - phase) / 360) >= std::ceil((d.low - phase) / 360);
    };
    const double a = std::abs(std::sin(Radians(d.low / 2))), b = std::abs(std::sin(Radians(d.high / 2)));
    return {holds(0) ? 0 : std::min(a, b), holds(180) ? 1 : std::max(a, b)};
}

// An arc within 0..360, in one or two pieces.
struct ArcPieces {
    HueArc pieces[2];
    int count = 1;
};

ArcPieces PiecesOf(HueArc arc)
{
    if (arc.Whole()) return {{{0, 360}}, 1};
    double low = std::fmod(arc.low, 360);
    if (low < 0) low += 360;
    const double high = low + (arc.high - arc.low);
    if (high <= 360) return {{{low, high}}, 1};
    return {{{low, 360}, {0, high - 360}}, 2};
}

// T and the rotation angle over an arc of mean hues. T moves by at most 0.0421 a degree (the
// sum of its coefficients times their multiples, in radians), so no point of an arc lies
// further from the T of its nearer end than that times half the arc; a long arc is taken a
// degree at a time. The rotation angle peaks at 275 and falls away on both sides within
// 0..360.
struct HueTerms {
    Interval t{2, 0};          // empty until widened
    Interval rotation{30, 0};  // the same
};

HueTerms Widest(const HueTerms& one, const HueTerms& other)
{
    return {{std::min(one.t.low, other.t.low), std::max(one.t.high, other.t.high)},
            {std::min(one.rotation.low, other.rotation.low), std::max(one.rotation.high, other.rotation.high)}};
}

HueTerms HueTermsOver(HueArc piece)
{
    constexpr double slope = 0.0421;
    const auto ends = [](double from, double to) {
        const double a = HueWeight(from), b = HueWeight(to), slack = slope * (to - from) / 2;
        return Interval{std::min(a, b) - slack, std::max(a, b) + slack};
    };
    static const auto degrees = [&] {
        std::array<Interval, 360> table{};
        for (std::size_t d = 0; d < 360; ++d) table[d] = ends(static_cast<double>(d), static_cast<double>(d) + 1.0);
        return table;
    }();
    HueTerms terms;
    if (piece.high - piece.low < 2) {
        terms.t = ends(piece.low, piece.high);
    } else {
        for (int d = static_cast<int>(piece.low); d <= static_cast<int>(piece.high) && d < 360; ++d)
            terms.t = Widest(terms, {degrees[static_cast<std::size_t>(d)], {}}).t;
    }
    const double at_low = RotationAngle(piece.low), at_high = RotationAngle(piece.high);
    terms.rotation = {std::min(at_low, at_high),
                      piece.low <= 275 && 275 <= piece.high ? 30.0 : std::max(at_low, at_high)};
    return terms;
}

// T and the rotation angle over the mean hues of two arcs of hues, as the formula takes the
// mean: the plain one for hues within 180 degrees of each other, else half a turn from it.
HueTerms MeanHueTerms(HueArc one, HueArc other)
{
    HueTerms terms;
    const ArcPieces ones = PiecesOf(one), others = PiecesOf(other);
    for (int i = 0; i < ones.count; ++i)
        for (int j = 0; j < others.count; ++j) {
            const HueArc& p = ones.pieces[i];
            const HueArc& q = others.pieces[j];
            const double apart_low = q.low - p.high, apart_high = q.high - p.low;
            const HueArc mean{(p.low + q.low) / 2, (p.high + q.high) / 2};
            if (apart_low <= 180 && apart_high >= -180) terms = Widest(terms, HueTermsOver(mean));
            if (apart_high > 180 || apart_low < -180) {
                const ArcPieces turned = PiecesOf({mean.low + 180, mean.high + 180});
                for (int k = 0; k < turned.count; ++k) terms = Widest(terms, HueTermsOver(turned.pieces[k]));
            }
        }
    return terms;
}

// |dC'| / S_C with S_C = 1 + 0.045 (C1' + C2') / 2: it grows with the larger chroma and falls
// with the smaller one.
double ChromaRatio(double smaller, double larger)
{
    return (larger - smaller) / (1 + 0.0225 * (smaller + larger));
}

// The least of x^2 + y^2 - r x y over a box of x, y >= 0 (r < 2). Convex and, along each ray,
// rising away from 0: so it is least on the box's side x = x.low or y = y.low, where the
// gradient along that side vanishes or at an end of it.
double LeastCrossedSum(Interval x, Interval y, double r)
{
    const auto along = [r](double fixed, double other) { return fixed * fixed + other * other - r * fixed * other; };
    return std::min(along(y.low, std::clamp(r * y.low / 2, x.low, x.high)),
                    along(x.low, std::clamp(r * x.low / 2, y.low, y.high)));
}

// The sign of a quantity over an interval of values: 1, -1, or 0 where both may hold.
int SignOver(Interval values)
{
    return values.low > 0 ? 1 : values.high < 0 ? -1 : 0;
}

}  // namespace

DeltaEBounds DeltaE2000Over(const LabColour& centre, const LabBounds& box)
{
    const Interval centre_a{centre.a, centre.a}, centre_b{centre.b, centre.b};
    const Interval box_a{box.low.a, box.high.a}, box_b{box.low.b, box.high.b};

    // Lightness: |dL| and S_L, which is least at a mean lightness of 50.
    const Interval lightness{box.low.L, box.high.L};
    const double lightness_gap = std::abs(Nearest(centre.L, lightness) - centre.L);
    const double lightness_span = std::abs(Farthest(centre.L, lightness) - centre.L);
    const Interval mean_lightness{(centre.L + box.low.L) / 2, (centre.L + box.high.L) / 2};
    const double sl_low = LightnessWeight(Nearest(50, mean_lightness));
    const double sl_high = std::max(LightnessWeight(mean_lightness.low), LightnessWeight(mean_lightness.high));

    // a' and C' of both colours.
    const double centre_chroma = std::hypot(centre.a, centre.b);
    const Interval box_chroma = ChromaOver(box_a, box_b);
    const Interval stretch = StretchOver({(centre_chroma + box_chroma.low) / 2, (centre_chroma + box_chroma.high) / 2});
    const Interval a1 = Scaled(stretch, centre_a), a2 = Scaled(stretch, box_a);
    const Interval c1 = ChromaOver(a1, centre_b), c2 = ChromaOver(a2, box_b);
    const Interval mean_chroma{(c1.low + c2.low) / 2, (c1.high + c2.high) / 2};

    // |x|: |dC'| / S_C.
    const int chroma_sign = SignOver({c2.low - c1.high, c2.high - c1.low});
    Interval x{0, std::max(ChromaRatio(c1.low, c2.high), ChromaRatio(c2.low, c1.high))};
    if (chroma_sign > 0) x.low = ChromaRatio(c1.high, c2.low);
    if (chroma_sign < 0) x.low = ChromaRatio(c2.high, c1.low);

    // The hues, their difference and their mean; the mean is the plain one or half a turn from
    // it, and any hue at all when either colour may be grey.
    const HueArc h1 = HuesOver(a1, centre_b), h2 = HuesOver(a2, box_b);
    const bool any_hue = h1.Whole() || h2.Whole() || c1.low == 0 || c2.low == 0;
    const Interval hue_apart{h2.low - h1.high, h2.high - h1.low};
    const Interval half_sine = any_hue ? Interval{0, 1} : HalfSineOver(hue_apart);
    static const HueTerms every_hue = HueTermsOver(whole_circle);
    const HueTerms hue_terms = any_hue ? every_hue : MeanHueTerms(h1, h2);

    // |y|: |dH'| / S_H, with dH' = 2 sqrt(C1' C2') sin(dh' / 2) and S_H = 1 + 0.015 C' T. dH' has
    // the sign of sin(dh'), which a turn more or less does not change.
    const double sh_low = 1 + 0.015 * mean_chroma.low * std::max(hue_terms.t.low, 0.0);
    const double sh_high = 1 + 0.015 * mean_chroma.high * hue_terms.t.high;
    const Interval y{2 * std::sqrt(c1.low * c2.low) * half_sine.low / sh_high,
                     2 * std::sqrt(c1.high * c2.high) * half_sine.high / sh_low};
    int hue_sign = 0;
    if (!any_hue && hue_apart.high - hue_apart.low < 180) {
        const double turns = std::floor(hue_apart.low / 180);
        if (hue_apart.high < (turns + 1) * 180) hue_sign = static_cast<int>(turns) % 2 == 0 ? 1 : -1;
    }

    // R_T = -sin(2 rotation) R_C is never above 0 (the rotation lies within 0..30 degrees), so
    // the cross term R_T x y has the sign opposite to that of x y, where that is known.
    const Interval rt{std::sin(Radians(2 * hue_terms.rotation.low)) * 2 * ChromaFactor(mean_chroma.low),
                      std::sin(Radians(2 * hue_terms.rotation.high)) * 2 * ChromaFactor(mean_chroma.high)};
    const int cross_sign = -chroma_sign * hue_sign;

    const double l_low = lightness_gap / sl_high, l_high = lightness_span / sl_low;
    const double least_cross = rt.low * x.low * y.low, most_cross = rt.high * x.high * y.high;
    const double least = cross_sign > 0 ? x.low * x.low + y.low * y.low + least_cross : LeastCrossedSum(x, y, rt.high);
    const double most = x.high * x.high + y.high * y.high + (cross_sign < 0 ? -least_cross : most_cross);
    return {std::sqrt(l_low * l_low + least), std::sqrt(l_high * l_high + most)};
}
