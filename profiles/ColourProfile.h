// Which colours a photo's numbers mean: an RGB colour profile, read from the ICC profile that
// the photo carries or made for what its EXIF block says, and whether it is sRGB, which every
// untagged photo is taken to be.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ColourProfile {
public:
    // Any RGB profile that the colour engine reads, matrix-shaper or table-based; nothing for
    // bytes that are no profile, or one of other colours, with the reason in `why`.
    static std::shared_ptr<const ColourProfile> FromBytes(std::span<const std::uint8_t> icc, std::string& why);
    // Adobe RGB (1998), from its published primaries, D65 white and gamma 563/256.
    static std::shared_ptr<const ColourProfile> AdobeRgb();

    ~ColourProfile();
    ColourProfile(const ColourProfile&) = delete;
    ColourProfile& operator=(const ColourProfile&) = delete;

    // The profile's bytes, to embed in outputs: those read, or those of a profile made here.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // The same colours as sRGB: every colour of a grid within half a level of what sRGB makes
    // of the same numbers.
    bool IsSrgb() const;
    // The engine's handle (a cmsHPROFILE), for this room's transforms.
    void* Handle() const { return handle_; }
    // Its transform to linear sRGB (PixelsToDoubles, a cmsHTRANSFORM), made once: making one
    // takes the engine longer than a photo's first rows take to decode.
    void* ToLinear() const { return to_linear_; }

private:
    ColourProfile(void* handle, void* to_linear, std::vector<std::uint8_t> bytes);
    // Nothing where the engine cannot convert the profile's colours.
    static std::shared_ptr<const ColourProfile> Of(void* handle, std::vector<std::uint8_t> bytes);

    void* handle_;
    void* to_linear_;
    std::vector<std::uint8_t> bytes_;
};

// The colours a photo means. No profile: sRGB, and the photo takes the plain path.
struct PhotoColours {
    std::shared_ptr<const ColourProfile> profile;
    std::optional<std::string> warning;  // a profile was there but could not be used
};

// From the photo's ICC profile (the parts joined; empty when it has none) and its EXIF block
// (the APP1 marker's bytes after the length; empty when none): the profile when it is an RGB
// one other than sRGB; Adobe RGB for an untagged photo whose EXIF block says so (colour space
// "uncalibrated" with the interoperability index "R03"); otherwise none. A profile that cannot
// be read, or holds other colours than RGB, gives a warning, and the photo is taken as sRGB.
PhotoColours ColoursOfPhoto(std::span<const std::uint8_t> icc, std::span<const std::uint8_t> exif);
