#include "profiles/ShownColours.h"

#include "base/Errors.h"
#include "profiles/LcmsHandles.h"

#include <algorithm>
#include <array>
#include <cmath>

struct ShownColours::Transform {
    LcmsTransform handle;
};

namespace {

// The engine's transforms take this many pixels at once.
constexpr std::size_t chunk = 1024;

TColor32 Opaque(int red, int green, int blue)
{
    return 0xFF000000u | static_cast<TColor32>(red) << 16 | static_cast<TColor32>(green) << 8 |
           static_cast<TColor32>(blue);
}

}  // namespace

int SrgbLevelOf(double linear)
{
    const double v = std::clamp(linear, 0.0, 1.0);
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255));
}

ShownColours::ShownColours(std::shared_ptr<const ColourProfile> profile)
    : profile_(std::move(profile)), to_linear_(std::make_unique<Transform>())
{
    const LcmsProfile linear = LinearSrgbProfile();
    to_linear_->handle = PixelsToDoubles(static_cast<cmsHPROFILE>(profile_->Handle()), linear.get());
    if (!to_linear_->handle) throw Exception("cannot convert the photo's colours");
}

ShownColours::~ShownColours() = default;

void ShownColours::LinearSrgb(const TColor32* stored, std::size_t count, double* linear) const
{
    for (std::size_t done = 0; done < count; done += chunk) {
        // The engine reads B, G, R, A from each pixel, as they lie in memory.
        std::array<TColor32, chunk> opaque;
        const std::size_t n = std::min(chunk, count - done);
        for (std::size_t i = 0; i < n; ++i) opaque[i] = stored[done + i] | 0xFF000000u;
        cmsDoTransform(to_linear_->handle.get(), opaque.data(), linear + 3 * done, static_cast<cmsUInt32Number>(n));
    }
}

LabColour ShownColours::LabOf(TColor32 stored) const
{
    double linear[3];
    LinearSrgb(&stored, 1, linear);
    return LabOfLinear(linear[0], linear[1], linear[2]);
}

void ShownColours::Srgb(const TColor32* stored, std::size_t count, TColor32* shown)
{
    srgb_.Look(stored, count, shown, [this](const TColor32* colours, std::size_t n, TColor32* srgb) {
        std::array<double, 3 * ColourTable<TColor32>::chunk> linear;
        LinearSrgb(colours, n, linear.data());
        for (std::size_t i = 0; i < n; ++i)
            srgb[i] =
                Opaque(SrgbLevelOf(linear[3 * i]), SrgbLevelOf(linear[3 * i + 1]), SrgbLevelOf(linear[3 * i + 2]));
    });
}

TColor32 ShownColours::SrgbOf(TColor32 stored)
{
    TColor32 shown = 0;
    Srgb(&stored, 1, &shown);
    return shown;
}
