// The colours that a photo's stored numbers show, through its profile: as 8-bit sRGB (clipped
// to its gamut, relative colorimetric) for the box and hue ranges, the picked and sampled
// colours, the colours printed and the outputs converted to sRGB; and as CIE L*a*b* (D65, as
// CieLab.h makes it of sRGB) for the perceptual ranges, which must see beyond sRGB's gamut.
//
// Each 8-bit sRGB colour is that of the engine's double-precision conversion, rounded. A
// matrix-shaper profile's conversion is worked out here for each pixel (MatrixShaper.h); any
// other's by the engine, once for each stored colour when first met, and kept in a table of
// every stored colour (64 MB of address space, whose pages are taken only as colours are met).
// One object serves every thread of a photo.
#pragma once

#include "engine/colour/CieLab.h"
#include "engine/pixels/Color32.h"
#include "profiles/ColourProfile.h"
#include "profiles/ColourTable.h"
#include "profiles/MatrixShaper.h"

#include <cstddef>
#include <memory>
#include <optional>

class ShownColours {
public:
    explicit ShownColours(std::shared_ptr<const ColourProfile> profile);
    ~ShownColours();
    ShownColours(const ShownColours&) = delete;
    ShownColours& operator=(const ShownColours&) = delete;

    // The 8-bit sRGB colour of each stored pixel, alpha 255; `shown` may be `stored`.
    void Srgb(const TColor32* stored, std::size_t count, TColor32* shown);
    TColor32 SrgbOf(TColor32 stored);

    // Linear sRGB of each pixel (three doubles each, unclipped), worked out plainly.
    void LinearSrgb(const TColor32* stored, std::size_t count, double* linear) const;
    LabColour LabOf(TColor32 stored) const;

    const ColourProfile& Profile() const { return *profile_; }
    // The profile's curves and matrix, when it is a matrix-shaper one.
    const MatrixShaper* Shaper() const { return shaper_ ? &*shaper_ : nullptr; }

private:
    std::shared_ptr<const ColourProfile> profile_;
    std::optional<MatrixShaper> shaper_;
    SrgbEncoder encoder_;
    std::unique_ptr<ColourTable<TColor32>> srgb_;  // for other profiles
};
