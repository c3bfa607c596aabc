/*
 * Takes stored pixels to linear sRGB, and from there to L*a*b* or 8-bit sRGB, by one of two paths
 * fixed in the constructor. With a shaper, each pixel is worked out afresh; without one, the
 * engine converts and a table stands in front of it for 8-bit colours. Both paths end in the same
 * encoder, so they clip and round alike.
 */
#include "profiles/ShownColours.h"

#include "profiles/LcmsHandles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The engine's transforms take this many pixels at once.
constexpr std::size_t chunk = 1024;

TColor32 Opaque(int red, int green, int blue)
{
    return 0xFF000000u | static_cast<TColor32>(red) << 16 | static_cast<TColor32>(green) << 8 |
           static_cast<TColor32>(blue);
}

}  // namespace

ShownColours::ShownColours(std::shared_ptr<const ColourProfile> profile) : profile_(std::move(profile))
{
    shaper_ = MatrixShaper::Of(profile_->Handle(), profile_->ToLinear());
    // Just one of shaper_ and srgb_ is set from here on, which is why Srgb uses srgb_ untested
    // once shaper_ is found empty.
    if (!shaper_) srgb_ = std::make_unique<ColourTable<TColor32>>();
}

ShownColours::~ShownColours() = default;

void ShownColours::LinearSrgb(const TColor32* stored, std::size_t count, double* linear) const
{
    if (shaper_) {
        for (std::size_t i = 0; i < count; ++i) {
            const MatrixShaper::Triple rgb = shaper_->Linear(stored[i]);
            std::copy(rgb.begin(), rgb.end(), linear + 3 * i);
        }
        return;
    }
    for (std::size_t done = 0; done < count; done += chunk) {
        // The engine reads B, G, R, A from each pixel, as they lie in memory.
        std::array<TColor32, chunk> opaque;
        // The last round takes what is left: 2500 pixels go as 1024, 1024 and 452.
        const std::size_t n = std::min(chunk, count - done);
        // Alpha is forced to 255 so that it has no say in the result, as it has none in the
        // shaper's path.
        for (std::size_t i = 0; i < n; ++i) opaque[i] = stored[done + i] | 0xFF000000u;
        cmsDoTransform(profile_->ToLinear(), opaque.data(), linear + 3 * done, static_cast<cmsUInt32Number>(n));
    }
}

LabColour ShownColours::LabOf(TColor32 stored) const
{
    double linear[3];
    LinearSrgb(&stored, 1, linear);
    // Starts from the unclipped linear values, not from SrgbOf, whose clipping would lose colours
    // outside sRGB.
    return LabOfLinear(linear[0], linear[1], linear[2]);
}

void ShownColours::Srgb(const TColor32* stored, std::size_t count, TColor32* shown)
{
    if (shaper_) {
        for (std::size_t i = 0; i < count; ++i) {
            // The pixel is read in full before its slot is written, which lets `shown` be
            // `stored`.
            const MatrixShaper::Triple rgb = shaper_->Linear(stored[i]);
            shown[i] = Opaque(encoder_.Level(rgb[0]), encoder_.Level(rgb[1]), encoder_.Level(rgb[2]));
        }
        return;
    }
    // The buffer inside holds ColourTable's chunk of colours, so the callback must not be given
    // more than that at once.
    srgb_->Look(stored, count, shown, [this](const TColor32* colours, std::size_t n, TColor32* srgb) {
        std::array<double, 3 * ColourTable<TColor32>::chunk> linear;
        LinearSrgb(colours, n, linear.data());
        for (std::size_t i = 0; i < n; ++i)
            srgb[i] = Opaque(encoder_.Level(linear[3 * i]), encoder_.Level(linear[3 * i + 1]),
                             encoder_.Level(linear[3 * i + 2]));
    });
}

TColor32 ShownColours::SrgbOf(TColor32 stored)
{
    TColor32 shown = 0;
    Srgb(&stored, 1, &shown);
    return shown;
}
