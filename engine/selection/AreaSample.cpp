/*
 * Gathers the pixels of a rectangle from bands of rows and reduces them to a centre colour and
 * limits on how far the colours spread. AreaPixels clips each band to the area and appends what is
 * left; the statistics then take the flat list, in which order no longer matters. The box counts
 * levels per channel in tables of 256, while the L*a*b* functions first merge equal colours, so
 * that a pass converts each distinct colour once. Both find a percentile by adding up counts until
 * they pass a zero-based rank.
 */
#include "engine/selection/AreaSample.h"

#include "base/Sizes.h"
#include "engine/colour/CieLab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

AreaPixels::AreaPixels(const PixelArea& area) : area_(area)
{
    pixels_.reserve(sizes::pixels(area.Height(), area.Width()));
}

// Rows are appended without noting which they were, so each row of the area must be handed over
// once, and from top to bottom if the list is to follow the image. With an area of rows 10 to 20,
// a band of 8 rows from row 8 gives rows 10 to 15.
void AreaPixels::AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels)
{
    const std::int32_t from = std::max(first_row, area_.top), to = std::min(first_row + rows - 1, area_.bottom);
    const std::int32_t right = std::min(area_.right, width - 1);
    // The test on the columns keeps an area that lies wholly right of the image from handing
    // insert a reversed range.
    for (std::int32_t y = from; y <= to && area_.left <= right; ++y) {
        const TColor32* row = pixels + sizes::offset(y - first_row, width);
        pixels_.insert(pixels_.end(), row + area_.left, row + right + 1);
    }
}

// Only the number of pixels is compared. An area that reaches past the image's edge stays
// incomplete, since its clipped pixels are not made up.
bool AreaPixels::Complete() const
{
    return pixels_.size() == sizes::pixels(area_.Height(), area_.Width());
}

namespace {

// The nearest-rank percentile of a sorted sequence: the smallest value that at least `percent`
// per cent of the values do not exceed.
std::size_t RankOf(std::size_t count, double percent)
{
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(count)));
    // The clamp keeps a percentage of 0 from wrapping below index 0, and needs a count of at least
    // 1. Of 10 values, 2 per cent gives index 0 and 98 per cent gives ceil(9.8) - 1 = 9.
    return std::clamp<std::size_t>(rank, 1, count) - 1;
}

// Each value with how many pixels have it, sorted by value: percentiles by walking the counts.
template <class Value>
struct Weighted {
    Value value;
    std::size_t count;
};

template <class Value>
Value PercentileOf(std::vector<Weighted<Value>> values, std::size_t total, double percent)
{
    std::sort(values.begin(), values.end(), [](const auto& x, const auto& y) { return x.value < y.value; });
    const std::size_t rank = RankOf(total, percent);
    std::size_t seen = 0;
    for (const auto& v : values) {
        seen += v.count;
        // The values so far fill the sorted places 0 to seen - 1, so the first one to pass the
        // rank holds it. With counts 3 and 2 and rank 3, the sum 3 is not enough and 5 is: the
        // second value.
        if (seen > rank) return v.value;
    }
    return values.back().value;
}

using ChannelCounts = std::array<std::array<std::size_t, 256>, 3>;

ChannelCounts CountsOf(const std::vector<TColor32>& pixels)
{
    ChannelCounts counts{};
    for (const TColor32 c : pixels) {
        ++counts[0][static_cast<std::size_t>(RedOf32(c))];
        ++counts[1][static_cast<std::size_t>(GreenOf32(c))];
        ++counts[2][static_cast<std::size_t>(BlueOf32(c))];
    }
    return counts;
}

int LevelAt(const std::array<std::size_t, 256>& counts, std::size_t rank)
{
    std::size_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += counts[static_cast<std::size_t>(level)];
        if (seen > rank) return level;
    }
    return 255;
}

// The distinct colours of the pixels, each with its count.
std::vector<Weighted<TColor32>> DistinctColours(std::vector<TColor32> pixels)
{
    // Alpha is made equal so that pixels differing only in it count as one colour. The sort then
    // puts equal colours side by side, which lets the loop compare with the last entry alone.
    for (TColor32& c : pixels) c |= 0xFF000000u;
    std::sort(pixels.begin(), pixels.end());
    std::vector<Weighted<TColor32>> distinct;
    for (const TColor32 c : pixels) {
        if (distinct.empty() || distinct.back().value != c)
            distinct.push_back({c, 1});
        else
            ++distinct.back().count;
    }
    return distinct;
}

CentralColour ColourOf(TColor32 c)
{
    return {RedOf32(c), GreenOf32(c), BlueOf32(c)};
}

}  // namespace

CentralColour MedianColour(const std::vector<TColor32>& pixels)
{
    const ChannelCounts counts = CountsOf(pixels);
    // The lower middle: index 1 of 4 pixels, index 2 of 5. The subtraction is unsigned, hence the
    // need for at least one pixel.
    const std::size_t middle = (pixels.size() - 1) / 2;
    return {LevelAt(counts[0], middle), LevelAt(counts[1], middle), LevelAt(counts[2], middle)};
}

CentralColour MedianLabColour(const std::vector<TColor32>& pixels)
{
    const std::vector<Weighted<TColor32>> colours = DistinctColours(pixels);
    std::array<std::vector<Weighted<double>>, 3> channels;
    for (const auto& colour : colours) {
        const LabColour lab = LabOf(colour.value);
        channels[0].push_back({lab.L, colour.count});
        channels[1].push_back({lab.a, colour.count});
        channels[2].push_back({lab.b, colour.count});
    }
    // The lower median is the 50th nearest-rank percentile.
    const auto median = [&](std::size_t channel) { return PercentileOf(channels[channel], pixels.size(), 50); };
    // The three medians are taken apart from each other, so together they may make a colour that
    // no pixel has.
    return ColourOf(SrgbNear({median(0), median(1), median(2)}));
}

ColourBox SampledBox(const std::vector<TColor32>& pixels)
{
    const ChannelCounts counts = CountsOf(pixels);
    const std::size_t middle = (pixels.size() - 1) / 2;
    const std::size_t low = RankOf(pixels.size(), 2), high = RankOf(pixels.size(), 98);
    int centre[3], threshold[3];
    for (std::size_t channel = 0; channel < 3; ++channel) {
        centre[channel] = LevelAt(counts[channel], middle);
        // The ranks run low <= middle <= high, so neither distance is negative. A median of 100
        // with percentiles 90 and 130 gives max(10, 30) = 30.
        threshold[channel] =
            std::max(centre[channel] - LevelAt(counts[channel], low), LevelAt(counts[channel], high) - centre[channel]);
    }
    return {{centre[0], centre[1], centre[2]}, {threshold[0], threshold[1], threshold[2]}};
}

PerceptualRange SampledPerceptualRange(const std::vector<TColor32>& pixels)
{
    const CentralColour centre = MedianLabColour(pixels);
    // Differences are measured from the rounded 8-bit centre, the one returned, and not from the
    // exact medians, so that the limit fits the centre it goes with.
    const LabColour centre_lab = LabOf(0xFF000000u | static_cast<TColor32>(centre.red) << 16 |
                                       static_cast<TColor32>(centre.green) << 8 | static_cast<TColor32>(centre.blue));
    std::vector<Weighted<double>> differences;
    for (const auto& colour : DistinctColours(pixels))
        differences.push_back({DeltaE2000(centre_lab, LabOf(colour.value)), colour.count});
    const double spread = PercentileOf(differences, pixels.size(), 98);
    // Rounding up keeps the limit from falling below the percentile: 3.141 becomes 3.15, where
    // 3.14 would leave that colour out.
    return {centre, std::ceil(spread * 100) / 100};
}
