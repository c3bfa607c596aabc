// Decoding and encoding checked against the libjpeg command-line tools on files that cjpeg
// and ImageMagick make here. Linux only: it runs those tools.
#include "jpeg/JpegImage.h"
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <sys/wait.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Each test finds pattern.ppm already in the scratch folder. The expected result comes from a
// libjpeg tool run on the same input, read back through Read or ReadPnm, so WritePpm and ReadPnm
// must leave colours exactly as they are.
class AgainstLibjpegTools : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // Neither side is a multiple of 16 (203 = 12 * 16 + 11, 157 = 9 * 16 + 13), so partly
        // filled blocks at the right and bottom edges are compared too.
        WritePpm(Pattern(203, 157, 5), Path("pattern.ppm"));
    }

    // djpeg exits with 2 after a warning, such as for a file cut short.
    void Run(const std::string& command, bool warnings_allowed = false)
    {
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code: on Linux an exit with 2 arrives as
        // 512, hence the macros. ASSERT_TRUE returns from the function it stands in, so Run has to
        // return void.
        ASSERT_TRUE(status == 0 || (warnings_allowed && WIFEXITED(status) && WEXITSTATUS(status) == 2)) << command;
    }

    static void WritePpm(const TBitmap32& bmp, const fs::path& path)
    {
        std::ofstream out(path, std::ios::binary);
        // One whitespace byte ends the header and the samples follow at once. The stream is binary
        // so that sample bytes equal to a line end stay as they are.
        out << "P6\n" << bmp.Width() << " " << bmp.Height() << "\n255\n";
        for (std::size_t i = 0; i < bmp.PixelCount(); ++i) {
            const TColor32 c = bmp.Bits()[i];
            out.put(static_cast<char>(RedOf32(c)))
                .put(static_cast<char>(GreenOf32(c)))
                .put(static_cast<char>(BlueOf32(c)));
        }
    }

    // djpeg's binary PPM or PGM output as opaque TColor32 pixels.
    static TBitmap32 ReadPnm(const fs::path& path)
    {
        const std::vector<std::uint8_t> bytes = Read(path);
        // Only the first 64 bytes are parsed as text, or fewer if the file is shorter.
        std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        header >> magic >> width >> height >> maximum;
        // After the maximum one whitespace byte is skipped. With "P6", "203 157" and "255" on a
        // line each, reading stops at offset 14 and the samples start at 15.
        const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
        const int channels = magic == "P6" ? 3 : 1;
        TBitmap32 bmp;
        bmp.SetSize(width, height);
        for (std::size_t i = 0; i < bmp.PixelCount(); ++i) {
            // Rows have no padding in either layout, so pixel i lies at i * channels from the
            // start of the samples.
            const std::uint8_t* p = bytes.data() + start + i * static_cast<std::size_t>(channels);
            bmp.Bits()[i] = channels == 3 ? Rgb(p[0], p[1], p[2]) : Rgb(p[0], p[0], p[0]);
        }
        return bmp;
    }
};

// djpeg's defaults are the layer's settings: block smoothing and fancy upsampling on,
// Floyd-Steinberg dithering. Greyscale is quantized to 236 levels in one pass; a low-colour
// screen quantizes colour in two passes.
TEST_F(AgainstLibjpegTools, DecodingIsDjpegWithTheFloatingPointDctPixelForPixel)
{
    const struct {
        const char* name;
        std::string make;  // writes in.jpg from pattern.ppm
        std::string djpeg_options;
        bool low_colour = false;
    } cases[] = {
        {"baseline 4:2:0", "cjpeg -quality 85 -outfile in.jpg pattern.ppm", ""},
        {"4:4:4 with restarts, optimized", "cjpeg -sample 1x1 -restart 2 -optimize -outfile in.jpg pattern.ppm", ""},
        {"ImageMagick 4:2:2", "convert pattern.ppm -sampling-factor 2x1 -quality 92 in.jpg", ""},
        {"progressive", "cjpeg -progressive -quality 75 -outfile in.jpg pattern.ppm", ""},
        {"arithmetic coding", "cjpeg -arithmetic -outfile in.jpg pattern.ppm", ""},
        {"stored as RGB", "cjpeg -rgb -outfile in.jpg pattern.ppm", ""},
        {"truncated", "cjpeg -outfile whole.jpg pattern.ppm && head -c 9000 whole.jpg > in.jpg", ""},
        {"greyscale", "cjpeg -grayscale -outfile in.jpg pattern.ppm", "-colors 236 -dither fs -onepass"},
        {"greyscale progressive", "cjpeg -grayscale -progressive -outfile in.jpg pattern.ppm",
         "-colors 236 -dither fs -onepass"},
        {"low-colour screen", "cjpeg -outfile in.jpg pattern.ppm", "-colors 236 -dither fs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // std::system starts a new shell for each call, so the change of folder has to be part of
        // each command. The quotes keep a folder name with spaces in one piece.
        const std::string in_folder = "cd '" + folder_.string() + "' && ";
        Run(in_folder + c.make);
        // Warnings are allowed here because djpeg gives one for the truncated case; the command
        // that makes in.jpg has to succeed without any.
        Run(in_folder + "djpeg -dct float " + c.djpeg_options + " -outfile expected.pnm in.jpg", true);
        SetLowColourScreen(c.low_colour);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(Path("in.jpg"));
        TBitmap32 decoded;
        jpeg.DrawTo(decoded);
        // The switch outlives the loop's objects, so it is put back before the assertions below,
        // which can leave the test early, and before the next case.
        SetLowColourScreen(false);
        const TBitmap32 expected = ReadPnm(Path("expected.pnm"));
        ASSERT_EQ(decoded.Width(), expected.Width());
        ASSERT_EQ(decoded.Height(), expected.Height());
        // Differences are counted, so a mismatch gives one failure with a number and not up to
        // 31871 of them. The sizes were asserted first because both bitmaps are indexed by the
        // expected pixel count.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.PixelCount(); ++i) differing += decoded.Bits()[i] != expected.Bits()[i];
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(AgainstLibjpegTools, EncodingIsCjpegWithTheFloatingPointDctAtQuality90ByteForByte)
{
    Run("cjpeg -dct float -quality 90 -outfile '" + Path("expected.jpg").string() + "' '" +
        Path("pattern.ppm").string() + "'");
    // The arguments must stay those of SetUp, since cjpeg read the same pattern from pattern.ppm.
    const TBitmap32 picture = Pattern(203, 157, 5);
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    EXPECT_EQ(jpeg.SaveToMemory(), Read(Path("expected.jpg")));
}

// Print software's CMYK, as ImageMagick writes it, comes back near the original colours.
TEST_F(AgainstLibjpegTools, ImageMagicksCmykFilesComeBackInRgb)
{
    TBitmap32 patches;
    patches.SetSize(64, 16);
    const TColor32 colours[] = {Rgb(230, 30, 40), Rgb(20, 160, 90), Rgb(250, 220, 0), Rgb(40, 40, 180)};
    // Each colour fills a 16 by 16 square (x = 15 is still patch 0, x = 16 is patch 1), so even
    // with halved chroma no block mixes two colours.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 16; ++y) patches.WritePixel(x, y, colours[x / 16]);
    WritePpm(patches, Path("patches.ppm"));
    Run("convert '" + Path("patches.ppm").string() + "' -colorspace CMYK -quality 95 '" + Path("cmyk.jpg").string() +
        "'");
    TJPEGImage jpeg;
    jpeg.LoadFromFile(Path("cmyk.jpg"));
    TBitmap32 decoded;
    jpeg.DrawTo(decoded);
    for (int i = 0; i < 4; ++i) {
        // The centre of each patch is read, at x = 8, 24, 40 and 56. The tolerance of 4 leaves
        // room for quantization and for rounding in the colour conversions.
        const TColor32 got = decoded.ReadPixel(16 * i + 8, 8);
        EXPECT_NEAR(RedOf32(got), RedOf32(colours[i]), 4) << i;
        EXPECT_NEAR(GreenOf32(got), GreenOf32(colours[i]), 4) << i;
        EXPECT_NEAR(BlueOf32(got), BlueOf32(colours[i]), 4) << i;
    }
}

}  // namespace
