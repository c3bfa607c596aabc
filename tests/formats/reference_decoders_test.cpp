// Every reader's pixels against the format's own reference decoder (pngtopnm, tifftopnm, dwebp,
// heif-convert), on files that Debian's tools make here from one pattern. Linux only: it runs
// those tools.
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"

using namespace formats_testing;

namespace {

// Holds one file to make and the shell commands around it. Check runs them in the order make,
// reference, alpha, in the scratch folder, so a later command may use what an earlier one wrote.
struct Case {
    const char* name;
    std::string make;                      // writes the file `in` from src.ppm, src.pam (with alpha) or src.png
    std::string reference;                 // writes ref.pnm or ref.pam from `in`
    std::string alpha;                     // writes alpha.pgm from `in`, for references that give alpha apart
    bool premultiplied_reference = false;  // whose colours are times the alpha
    int reference_bits = 16;               // of the reference's 16-bit samples that count
};

// SetUp gives each test the same picture in three forms, and Check takes a case from making its
// file to comparing the pixels.
class AgainstReferenceDecoders : public fixtures::ScratchFolder {
protected:
    void SetUp() override
    {
        // The height of 45 is no multiple of 8 or 16, so formats that work in blocks end in a
        // partly filled row of them.
        TBitmap32 pattern = fixtures::Pattern(64, 45, 3);
        WriteNetpbm(pattern, false, Path("src.ppm"));
        // The alpha runs through its whole range, 0 and 255 included: at x = 63 it is 255 for y =
        // 3 and wraps to 0 for y = 4. The opaque src.ppm is written before this.
        for (std::int32_t y = 0; y < pattern.Height(); ++y)
            for (std::int32_t x = 0; x < pattern.Width(); ++x)
                pattern.WritePixel(x, y, (pattern.ReadPixel(x, y) & 0xFFFFFFu) | TColor32((x * 4 + y) & 255) << 24);
        WriteNetpbm(pattern, true, Path("src.pam"));
        RunIn(folder_, "pamtopng src.pam >src.png");
    }

    void Check(const Case& c)
    {
        SCOPED_TRACE(c.name);
        RunIn(folder_, c.make);
        RunIn(folder_, c.reference);
        // A ref.pam is preferred if there is one, so a leftover from an earlier case would be
        // compared in place of a new ref.pnm. The removal at the end of Check prevents that.
        Decoded reference =
            ReadNetpbm(Path(std::filesystem::exists(Path("ref.pam")) ? "ref.pam" : "ref.pnm"), c.reference_bits);
        if (!c.alpha.empty()) {
            // The shift by 24 keeps just the lowest byte of the grey pixel, and that becomes the
            // alpha of the reference's pixel.
            RunIn(folder_, c.alpha);
            const Decoded alpha = ReadNetpbm(Path("alpha.pgm"));
            for (std::size_t i = 0; i < reference.pixels.size(); ++i)
                reference.pixels[i] = (reference.pixels[i] & 0xFFFFFFu) | (alpha.pixels[i] << 24);
        }
        Decoded ours = DecodeFile(Path("in"));
        // Our colours are multiplied, not the reference's divided, because the rounding in a
        // product cannot be undone. With colour 200 and alpha 128 this is (25600 + 127) / 255 =
        // 100.
        if (c.premultiplied_reference)
            for (TColor32& p : ours.pixels) {
                const auto times_alpha = [a = p >> 24](TColor32 c) { return (c * a + 127) / 255; };
                p = (p & 0xFF000000u) | times_alpha(p >> 16 & 255) << 16 | times_alpha(p >> 8 & 255) << 8 |
                    times_alpha(p & 255);
            }
        EXPECT_TRUE(SamePixels(ours, reference));
        // An alpha channel must be reported exactly where some pixel of the reference is not
        // opaque.
        const bool translucent =
            std::any_of(reference.pixels.begin(), reference.pixels.end(), [](TColor32 p) { return p >> 24 != 255; });
        EXPECT_EQ(ours.info.has_alpha, translucent);
        for (const char* file : {"in", "ref.pnm", "ref.pam", "alpha.pgm"}) std::filesystem::remove(Path(file));
    }
};

// pngtopnm writes colours and alpha in separate runs. Cases without transparency leave the alpha
// command empty, and the reference then stays opaque.
TEST_F(AgainstReferenceDecoders, Png)
{
    const std::string ref = "pngtopnm in >ref.pnm", alpha = "pngtopnm -alpha in >alpha.pgm";
    // For the transparent palette entry the colour is taken from the quantized picture's own
    // histogram, so it is sure to occur in the picture.
    const Case cases[] = {
        {"grey", "ppmtopgm src.ppm | pnmtopng >in", ref, ""},
        {"RGB", "pnmtopng src.ppm >in", ref, ""},
        {"palette", "pnmquant 20 src.ppm 2>/dev/null | pnmtopng >in", ref, ""},
        {"palette with a transparent colour",
         "pnmquant 20 src.ppm 2>/dev/null >q.ppm && pnmtopng -transparent=$(ppmhist -noheader q.ppm | head -1 | "
         "awk '{printf \"rgb:%02x/%02x/%02x\", $1, $2, $3}') q.ppm >in",
         ref, alpha},
        {"RGB and alpha", "cp src.png in", ref, alpha},
        {"16-bit RGB", "pamdepth 65535 src.ppm | pamfunc -multiplier=0.9973 | pnmtopng >in", ref, ""},
        {"16-bit grey and alpha", "pamdepth 65535 src.pam | pambrighten -value=-7 | pamtopng >in", ref, alpha},
        {"interlaced", "pnmtopng -interlace src.ppm >in", ref, ""},
        {"interlaced with alpha", "pngtopnm -alpha src.png >a.pgm && pnmtopng -interlace -alpha=a.pgm src.ppm >in", ref,
         alpha},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(AgainstReferenceDecoders, Tiff)
{
    const std::string ref = "tifftopnm in >ref.pnm 2>/dev/null";
    // The last case's reference command writes alpha.pgm along with the colours. Its alpha command
    // is therefore `true`, which does nothing but is not empty, so that Check reads the file.
    const Case cases[] = {
        {"uncompressed", "convert src.ppm -depth 8 -compress None tiff:in", ref, ""},
        {"LZW", "convert src.ppm -depth 8 -compress LZW tiff:in", ref, ""},
        {"Deflate", "convert src.ppm -depth 8 -compress Zip tiff:in", ref, ""},
        {"PackBits, strips of 5 rows", "pamtotiff -truecolor -packbits -rowsperstrip=5 src.ppm >in 2>/dev/null", ref,
         ""},
        {"JPEG", "convert src.ppm -depth 8 -compress JPEG -quality 85 tiff:in", ref, ""},
        {"tiles", "convert src.ppm -depth 8 -define tiff:tile-geometry=16x16 -compress LZW tiff:in", ref, ""},
        {"16-bit", "pamdepth 65535 src.ppm | pamfunc -multiplier=0.9973 | pamtotiff -truecolor -flate >in 2>/dev/null",
         ref, ""},
        {"grey", "ppmtopgm src.ppm | pamtotiff -lzw >in 2>/dev/null", ref, ""},
        {"16-bit grey tiles", "ppmtopgm src.ppm | convert - -depth 16 -define tiff:tile-geometry=32x32 tiff:in", ref,
         ""},
        {"minimum is white", "ppmtopgm src.ppm | pamtotiff -miniswhite >in 2>/dev/null", ref, ""},
        {"RGB and alpha", "convert src.png -depth 8 -compress LZW tiff:in",
         "tifftopnm -alphaout=alpha.pgm in >ref.pnm 2>/dev/null", "true", true},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(AgainstReferenceDecoders, Webp)
{
    // dwebp puts the alpha into the PAM itself, so no case here needs an alpha command.
    const std::string ref = "dwebp -quiet in -pam -o ref.pam";
    const Case cases[] = {
        {"lossy", "cwebp -quiet -q 80 src.png -o in", ref, ""},
        {"lossy without alpha", "pnmtopng src.ppm >rgb.png && cwebp -quiet -q 75 rgb.png -o in", ref, ""},
        {"lossless", "cwebp -quiet -lossless -exact src.png -o in", ref, ""},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(AgainstReferenceDecoders, HeicAndAvif)
{
    const std::string ref = "heif-convert --quiet in ref.png >/dev/null && pngtopnm ref.png >ref.pnm";
    const std::string alpha = "pngtopnm -alpha ref.png >alpha.pgm";
    // The encoder's output gets its usual extension first and is then renamed to `in`, the name
    // that Check opens. The 10-bit case passes 10 as reference_bits, since its reference holds
    // 16-bit samples of which just that many bits count.
    const Case cases[] = {
        {"HEIC", "pnmtopng src.ppm >rgb.png && heif-enc -q 80 rgb.png -o in.heic >/dev/null && mv in.heic in", ref, ""},
        {"HEIC with alpha", "heif-enc -q 80 src.png -o in.heic >/dev/null && mv in.heic in", ref, alpha},
        {"AVIF", "pnmtopng src.ppm >rgb.png && heif-enc -A -q 70 rgb.png -o in.avif >/dev/null && mv in.avif in", ref,
         ""},
        {"10-bit HEIC",
         "pamdepth 65535 src.ppm | pamfunc -multiplier=0.9973 | pnmtopng >deep.png && "
         "heif-enc -b 10 -q 80 deep.png -o in.heic >/dev/null && mv in.heic in",
         ref, "", false, 10},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
