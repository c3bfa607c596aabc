// Which colours a photo means, and the sRGB colours that its stored numbers show.
#include "profiles/ColourProfile.h"
#include "profiles/ShownColours.h"
#include "tests/profiles/MadeProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

// An EXIF block: "Exif\0\0", a little- or big-endian TIFF header, IFD0 (at 8) pointing to an
// EXIF IFD (at 26) with ColorSpace, which points to an interoperability IFD (at 56) with its
// index.
made::Bytes ExifBlock(bool little, std::uint16_t colour_space, const char* index)
{
    // Eight bytes come before any directory data: six of "Exif\0\0" and two of byte order. Offsets
    // inside the block count from the byte-order mark, so a TIFF offset of 26 is index 32 in b.
    made::Bytes b = {'E', 'x', 'i', 'f', 0, 0, std::uint8_t(little ? 'I' : 'M'), std::uint8_t(little ? 'I' : 'M')};
    const auto put16 = [&](std::uint32_t v) {
        const std::uint8_t low = std::uint8_t(v), high = std::uint8_t(v >> 8);
        b.push_back(little ? low : high);
        b.push_back(little ? high : low);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(little ? v & 0xFFFF : v >> 16);
        put16(little ? v >> 16 : v & 0xFFFF);
    };
    // An entry takes 12 bytes. A SHORT (type 3) sits in the first two bytes of the four-byte value
    // field in either byte order, so it is written as 16 bits and padded. Passing it to put32
    // would move it to the last two bytes of a big-endian block.
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put16(tag), put16(type), put32(1);
        type == 3 ? (put16(value), put16(0)) : put32(value);
    };
    put16(42), put32(8);
    // A directory is a two-byte count, 12 bytes per entry and a four-byte link to the next. IFD0
    // with one entry takes 18 bytes from 8, which puts the EXIF IFD at 26; that one has two
    // entries and takes 30, which puts the next at 56. Adding an entry means moving these offsets.
    put16(1), entry(0x8769, 4, 26), put32(0);
    put16(2), entry(0xA001, 3, colour_space), entry(0xA005, 4, 56), put32(0);
    put16(1), put16(0x0001), put16(2), put32(4);
    // Three characters and their closing zero make exactly four bytes, so the text lies in the
    // value field itself and needs no offset.
    for (int i = 0; i < 4; ++i) b.push_back(i < 3 ? std::uint8_t(index[i]) : 0);
    put32(0);
    return b;
}

TEST(PhotoColours, FromTheProfileOrTheExifBlock)
{
    struct Case {
        const char* what;
        made::Bytes icc, exif;
        bool has_profile, warns;
    };
    // The block is 80 bytes long. The case cut short drops the last 10, which takes the closing
    // link, the index text and half of the entry's count, so "R03" is no longer there to be found.
    const made::Bytes adobe_exif = ExifBlock(true, 0xFFFF, "R03"), p3 = made::DisplayP3();
    const Case cases[] = {
        {"untagged", {}, {}, false, false},
        {"sRGB", made::Srgb(), {}, false, false},
        {"sRGB with a tabulated curve", made::TabulatedSrgb(), {}, false, false},
        {"Display P3", made::DisplayP3(), {}, true, false},
        {"ProPhoto", made::ProPhoto(), {}, true, false},
        {"table-based", made::TableBased(), {}, true, false},
        {"a profile wins over EXIF", made::Srgb(), adobe_exif, false, false},
        {"EXIF Adobe RGB", {}, adobe_exif, true, false},
        {"EXIF Adobe RGB, big-endian", {}, ExifBlock(false, 0xFFFF, "R03"), true, false},
        {"EXIF sRGB", {}, ExifBlock(true, 1, "R98"), false, false},
        {"EXIF uncalibrated, not R03", {}, ExifBlock(true, 0xFFFF, "R98"), false, false},
        {"EXIF cut short", {}, made::Bytes(adobe_exif.begin(), adobe_exif.end() - 10), false, false},
        {"not a profile", made::Bytes(600, 0x5A), {}, false, true},
        {"a profile cut short", made::Bytes(p3.begin(), p3.begin() + 200), {}, false, true},
        {"grey", made::Grey(), {}, false, true},
        {"CMYK", made::CmykHeader(), {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoColours colours = ColoursOfPhoto(c.icc, c.exif);
        // A null profile stands for plain sRGB numbers. It is expected for untagged and sRGB
        // photos and also where the profile is refused, and only the warning tells the last apart.
        EXPECT_EQ(colours.profile != nullptr, c.has_profile);
        EXPECT_EQ(colours.warning.has_value(), c.warns);
        if (colours.profile) {
            EXPECT_FALSE(colours.profile->Bytes().empty());
        }
    }
}

TEST(PhotoColours, TheAdobeRgbOfExifShowsAsAdobeRgbDoes)
{
    const PhotoColours colours = ColoursOfPhoto({}, ExifBlock(true, 0xFFFF, "R03"));
    ASSERT_TRUE(colours.profile);
    ShownColours made_here(colours.profile);
    std::string why;
    ShownColours reference(ColourProfile::FromBytes(made::AdobeRgb(), why));
    for (TColor32 c : {0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFFC83C28u, 0xFF808080u})
        EXPECT_EQ(made_here.SrgbOf(c), reference.SrgbOf(c)) << std::hex << c;
    EXPECT_EQ(made_here.SrgbOf(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// The shown colour is the engine's double-precision conversion rounded, whether worked out or
// kept: it may differ only where that conversion lies within rounding of a half level.
TEST(ShownColours, EqualThePlainConversion)
{
    std::mt19937 random(5);
    std::vector<TColor32> stored(30000);
    for (TColor32& c : stored) c = 0xFF000000u | (random() & 0xFFFFFFu);
    // The first 256 random colours give way to every grey level, which random draws would hardly
    // hit.
    for (int level = 0; level < 256; ++level) stored[static_cast<std::size_t>(level)] = MakeGrey32(level, 255);
    for (const made::Bytes& icc : {made::DisplayP3(), made::AdobeRgb(), made::ProPhoto(), made::TableBased()}) {
        std::string why;
        ShownColours colours(ColourProfile::FromBytes(icc, why));
        const std::vector<double> plain = made::PlainSrgb(icc, stored);
        std::vector<TColor32> shown(stored.size()), again(stored.size());
        colours.Srgb(stored.data(), stored.size(), shown.data());
        // The second pass meets colours that the first has already worked out, so a kept result
        // that differed from a fresh one would show here.
        colours.Srgb(stored.data(), stored.size(), again.data());
        EXPECT_EQ(shown, again);
        int near_half = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const int levels[3] = {RedOf32(shown[i]), GreenOf32(shown[i]), BlueOf32(shown[i])};
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const double exact = plain[3 * i + ch];
                // A value such as 127.50003 may round either way after a tiny difference, so it is
                // skipped. The limit below keeps the skipping rare: fewer than 100 of the 90000
                // channel values of each profile.
                if (std::abs(exact - std::floor(exact) - 0.5) < 1e-4) {
                    ++near_half;
                    continue;
                }
                ASSERT_EQ(levels[ch], std::lround(exact)) << std::hex << stored[i] << " channel " << ch;
            }
        }
        EXPECT_LT(near_half, 100);
    }
}

// Every linear value, out of range too, gets sRGB's curve rounded (ties aside).
TEST(SrgbEncoder, RoundsSrgbsCurve)
{
    const SrgbEncoder encoder;
    for (int i = -20000; i <= 1100000; ++i) {
        const double linear = i / 1000000.0, v = std::clamp(linear, 0.0, 1.0);
        // For example, a linear 0.5 encodes to about 187.52 and must give level 188. The inputs
        // run from -0.02 to 1.1 in millionths, and what lies outside 0..1 is clamped first.
        const double encoded = 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
        if (std::abs(encoded - std::floor(encoded) - 0.5) < 1e-9) continue;
        ASSERT_EQ(encoder.Level(linear), std::lround(encoded)) << linear;
    }
}

}  // namespace
