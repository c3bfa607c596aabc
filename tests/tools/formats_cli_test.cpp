// selkora-cli on the photos that are not JPEG files, made here by Debian's tools: each gives
// the tool the pixels of the same photo as a lossless PNG of what its reference decoder shows.
#include "tests/common/JpegFixtures.h"
#include "jpeg/JpegImage.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/HeifWriting.h"
#include "tests/profiles/MadeProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace fixtures;
using formats_testing::WriteNetpbm;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

// Every test starts from the same pattern, as src.ppm and src.png in the scratch folder. Commands
// and the tool run inside that folder, so they use bare file names. Each run overwrites
// stdout.txt, stderr.txt and status.txt, so Run reads them into its Result before it returns.
class FormatsCli : public ScratchFolder {
protected:
    void SetUp() override
    {
        // The base class comes first, as Path and Shell need its folder.
        ScratchFolder::SetUp();
        // 61 and 43 are not multiples of 8 or 16, so formats coded in blocks or tiles have partly
        // filled ones at the right and bottom edges.
        WriteNetpbm(Pattern(61, 43), false, Path("src.ppm"));
        Shell("pnmtopng src.ppm >src.png");
    }

    void Shell(const std::string& command) { formats_testing::RunIn(folder_, command); }

    // The standard input comes from `from`, a command whose output is piped to the tool.
    Result Run(const std::string& arguments, const std::string& from = "true")
    {
        // The status of a pipeline is that of its last command, so $? is the tool's and not that
        // of `from`. The default, true, writes nothing, which gives the tool an empty standard
        // input.
        const std::string command = "cd '" + folder_.string() + "' && { " + from +
                                    " | " SELKORA_CLI_EMULATOR " '" SELKORA_CLI "' " + arguments +
                                    " 2>stderr.txt; echo $? >status.txt; } >stdout.txt";
        // The tool's own failure does not show here, because the echo after it succeeds; a failure
        // means that the shell could not enter the folder or write a file.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        Result result{std::stoi(Text("status.txt")), Text("stdout.txt"), Text("stderr.txt")};
        return result;
    }

    std::string Text(const char* name) const
    {
        const std::vector<std::uint8_t> bytes = Read(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }

    // The tool's statistics, without the INPUT's name, and its PNG and JPEG outputs, which must
    // be the same for `input` as for `reference` (the PNG picture aside, unless same_png_picture).
    void ExpectSameOutputs(const std::string& options, const std::string& input, const std::string& reference,
                           bool same_png_picture = true)
    {
        // Reads the files into strings after its two runs, so that the next call, which writes the
        // same names, can be compared with this one.
        const auto outputs = [&](const std::string& file) {
            const Result result = Run(options + " -s -o out.png -m mask.png " + file);
            EXPECT_EQ(result.status, 0) << result.err;
            // A warning counts as a difference too: nothing at all may be printed to the standard
            // error.
            EXPECT_EQ(result.err, "");
            const Result jpeg = Run(options + " -o out.jpg " + file);
            EXPECT_EQ(jpeg.status, 0) << jpeg.err;
            // The statistics begin with the INPUT's name, which differs between the two files, so
            // they are compared from the first colon on.
            return std::vector<std::string>{result.out.substr(result.out.find(':')),
                                            same_png_picture ? Text("out.png") : "", Text("mask.png"), Text("out.jpg")};
        };
        const std::vector<std::string> expected = outputs(reference);
        // EXPECT_TRUE on a comparison, not EXPECT_EQ, keeps the bytes of the pictures out of a
        // failure's message; only the reference's statistics are printed.
        EXPECT_TRUE(outputs(input) == expected) << input << " against " << reference << ": " << expected[0];
    }
};

TEST_F(FormatsCli, EveryFormatGivesTheToolThePixelsItsReferenceDecoderShows)
{
    const struct {
        const char* file;
        // A lossy coding changes the pixels, so those rows need a decoder's output as reference,
        // while lossless ones are held against src.ppm. That holds for 16 bits as well: 200 is
        // stored as 200 * 257 = 51400, whose high byte is 200 again.
        std::string make;
        std::string reference;  // the reference decoder's output, to ref.ppm; none: src.ppm
    } cases[] = {
        {"plain.png", "cp src.png plain.png", ""},
        {"interlaced.png", "pnmtopng -interlace src.ppm >interlaced.png", ""},
        {"sixteen.png", "convert src.ppm -depth 16 sixteen.png", ""},
        {"lzw.tif", "convert src.ppm -compress LZW lzw.tif", ""},
        {"tiles.tif", "convert src.ppm -compress Zip -define tiff:tile-geometry=16x16 tiles.tif", ""},
        {"sixteen.tif", "convert src.ppm -depth 16 -compress None sixteen.tif", ""},
        {"jpeg.tif", "convert src.ppm -compress JPEG jpeg.tif", "tifftopnm jpeg.tif >ref.ppm 2>/dev/null"},
        {"lossless.webp", "cwebp -quiet -lossless src.png -o lossless.webp", ""},
        {"lossy.webp", "cwebp -quiet -q 80 src.png -o lossy.webp", "dwebp -quiet lossy.webp -ppm -o ref.ppm"},
        {"photo.heic", "heif-enc -q 70 src.png -o photo.heic >/dev/null",
         "heif-convert --quiet photo.heic ref.png >/dev/null && pngtopnm ref.png >ref.ppm"},
        {"photo.avif", "heif-enc -A -q 60 src.png -o photo.avif >/dev/null",
         "heif-convert --quiet photo.avif ref.png >/dev/null && pngtopnm ref.png >ref.ppm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Shell(c.make);
        Shell((c.reference.empty() ? "cp src.ppm ref.ppm" : c.reference) + " && pnmtopng ref.ppm >ref.png");
        ExpectSameOutputs("-c 200,60,60 -t 70", c.file, "ref.png");
        ExpectSameOutputs("--connected -p 30,20 -t 40 -f", c.file, "ref.png");
    }
}

TEST_F(FormatsCli, PipesAndSecondReadingsGiveWhatTheFileGives)
{
    Shell("convert src.ppm -compress LZW photo.tif && heif-enc -q 70 src.png -o photo.heic >/dev/null");
    for (const char* file : {"src.png", "photo.tif", "photo.heic"}) {
        SCOPED_TRACE(file);
        // The second set of options needs the photo read twice, and a pipe cannot be wound back
        // for that.
        for (const char* options : {"-c 200,60,60 -t 70 -s -o out.png", "--connected -p 30,20 -t 40 -s -o out.png"}) {
            const Result from_file = Run(std::string(options) + " " + file);
            // Kept now, since the runs below write out.png again.
            const std::string written = Text("out.png");
            // The shell applies "<" after the pipe, so here the standard input is the file itself,
            // which can be read again from its start. The next run gets a real pipe from cat.
            const Result piped = Run(std::string(options) + " - <" + file);
            const Result through_pipe = Run(std::string(options) + " -", std::string("cat ") + file);
            EXPECT_EQ(piped.status, 0) << piped.err;
            EXPECT_EQ(through_pipe.err, "");
            EXPECT_EQ(through_pipe.out.substr(through_pipe.out.find(':')),
                      from_file.out.substr(from_file.out.find(':')));
            EXPECT_EQ(Text("out.png"), written);
        }
    }
}

TEST_F(FormatsCli, TiffsOrientationTagTurnsThePhotoAsExifsWould)
{
    // -orient sets the tag and leaves the pixels as they are. RightTop is orientation 6, shown
    // upright after a quarter turn clockwise, which pamflip -cw makes in the reference.
    Shell("convert src.ppm -orient RightTop turned.tif && pamflip -cw src.ppm | pnmtopng >upright.png");
    ExpectSameOutputs("--auto-orient -c 200,60,60 -t 70", "turned.tif", "upright.png");
    // Without --auto-orient the pixels stay as stored: the run succeeds, and only a warning tells
    // of the orientation.
    const Result as_stored = Run("-c 200,60,60 -t 70 -o out.png turned.tif");
    EXPECT_EQ(as_stored.status, 0);
    EXPECT_NE(as_stored.err.find("viewers show this photo as its EXIF orientation 6 says"), std::string::npos)
        << as_stored.err;
}

TEST_F(FormatsCli, HeifsTransformsStandAndItsExifOrientationNeverTurnsOnTop)
{
    // The EXIF block says 8 while the file's own transform is another turn, so a tool that
    // followed the EXIF value too would turn the picture twice.
    formats_testing::EncodeHeif(Pattern(64, 32), 6, formats_testing::ExifSaying(8), made::Srgb(), Path("turned.heic"));
    // A skip inside a helper returns from the helper only, so the test has to return by itself.
    if (IsSkipped()) return;
    Shell("heif-convert --quiet turned.heic ref.png >/dev/null && pngtopnm ref.png | pnmtopng >upright.png");
    // --auto-orient must change nothing here, as the decoded picture is already upright.
    for (const std::string orient : {"", "--auto-orient "})
        ExpectSameOutputs(orient + "-c 200,60,60 -t 70", "turned.heic", "upright.png");
    const Result kept = Run("--keep-metadata -c 200,60,60 -t 70 -o out.jpg turned.heic");
    EXPECT_EQ(kept.err, "");
    TJPEGImage out;
    out.KeepMetadata(MetadataToKeep::all);
    out.LoadFromFile(Path("out.jpg"));
    // The 64 x 32 picture, after its quarter turn, is 32 wide.
    EXPECT_EQ(out.Width(), 32);
    const std::vector<JpegMarker>& markers = out.Metadata();
    const auto exif = std::find_if(markers.begin(), markers.end(),
                                   [](const JpegMarker& m) { return KindOf(m) == MetadataKind::exif; });
    ASSERT_NE(exif, markers.end());
    // The pixels were written upright, so the kept EXIF block must say 1; its old 8 would make
    // viewers turn the photo again.
    EXPECT_EQ(OrientationOf(*exif).value, 1);
    EXPECT_EQ(JoinedProfile(markers), made::Srgb());
}

TEST_F(FormatsCli, TransparentPixelsAreSeenOverWhiteAndKeptOnesKeepTheirAlphaInAPng)
{
    // Every third pixel transparent, every third half so.
    TBitmap32 image = Pattern(61, 43), over_white = Pattern(61, 43);
    for (std::size_t i = 0; i < image.PixelCount(); ++i) {
        // 61 is one more than a multiple of three, so the three alphas shift by a column from row
        // to row and do not form vertical stripes.
        const std::uint32_t alpha = i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255, c = image.Bits()[i];
        const auto mix = [&](int shift) {
            // Blends one channel over white, where adding 127 rounds to the nearest value. For 200
            // at alpha 128: 25600 + 32385 + 127 = 58112, and divided by 255 that is 227. Alpha 0
            // gives 255, and alpha 255 the colour itself.
            return ((c >> shift & 255) * alpha + 255 * (255 - alpha) + 127) / 255 << shift;
        };
        // The colour stays in the file even under alpha 0, so a reader that ignored the alpha
        // would give other pixels than white.png.
        image.Bits()[i] = alpha << 24 | (c & 0x00FFFFFFu);
        over_white.Bits()[i] = 0xFF000000u | mix(16) | mix(8) | mix(0);
    }
    WriteNetpbm(image, true, Path("alpha.pam"));
    WriteNetpbm(over_white, false, Path("white.ppm"));
    Shell(
        "pamtopng alpha.pam >alpha.png && pnmtopng white.ppm >white.png && "
        "cwebp -quiet -lossless -exact alpha.png -o alpha.webp");
    // Green and blue get wider thresholds because white lightens the half-transparent pixels: a
    // green of 60 is seen as 157, which is 97 away, past 70 but within 120.
    const std::string select = "-c 200,60,60 -t 70,120,120 ";
    ASSERT_EQ(Run(select + "-o out.png -m mask.png white.png").status, 0);
    const formats_testing::Decoded mask = formats_testing::DecodeFile(Path("mask.png"));
    formats_testing::Decoded expected = formats_testing::DecodeFile(Path("out.png"));
    std::size_t half_kept = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        if ((mask.pixels[i] & 0xFF) != 0) {
            // A kept pixel has the colour seen over white, taken from the output for white.png,
            // together with the alpha of the input.
            expected.pixels[i] = (expected.pixels[i] & 0x00FFFFFFu) | (image.Bits()[i] & 0xFF000000u);
            half_kept += image.Bits()[i] >> 24 == 128;
        }
    // Makes sure that the selection holds half-transparent pixels; without them the check of the
    // alpha would say little.
    EXPECT_GT(half_kept, 10u);
    for (const char* input : {"alpha.png", "alpha.webp"}) {
        SCOPED_TRACE(input);
        // The PNG picture is left out because it carries alpha, which white.png's does not.
        // Statistics, mask and JPEG must still be equal.
        ExpectSameOutputs(select, input, "white.png", false);
        ASSERT_EQ(Run(select + "-o out.png " + input).status, 0);
        EXPECT_TRUE(formats_testing::SamePixels(formats_testing::DecodeFile(Path("out.png")), expected));
    }
}

// The commands that make the files check themselves: "! cmp -s" fails if perl found nothing to
// replace, and "test -s" if float.tif came out empty.
TEST_F(FormatsCli, EachBadFileFailsAloneInABatchWithOneLine)
{
    Shell(
        "convert src.ppm -compress LZW good.tif && heif-enc -q 70 src.png -o photo.heic >/dev/null && "
        "cwebp -quiet src.png -o good.webp && convert src.ppm -colorspace CMYK cmyk.tif && convert src.ppm anim.gif");
    // A HEIF whose image is coded in a format this build has no decoder for.
    Shell("perl -0777 -pe 's/hvc1/vvc1/' photo.heic >nodecoder.heic && ! cmp -s photo.heic nodecoder.heic");
    // ImageMagick warns of a tag of its own, and writes the file all the same.
    Shell("convert src.ppm -depth 32 -define quantum:format=floating-point float.tif 2>/dev/null; test -s float.tif");
    // The first four are cut short. bad.tif keeps its length and its eight-byte header, and is
    // overwritten just after it.
    Shell(
        "head -c 300 src.png >cut1.png && head -c 600 good.tif >cut2.tif && head -c 500 photo.heic >cut3.heic && "
        "head -c 100 good.webp >cut4.webp && cp good.tif bad.tif && printf 'XXXXXXXXXXXXXXXXXXXXXXXX' | "
        "dd of=bad.tif bs=1 seek=8 conv=notrunc 2>/dev/null");
    // 100000 x 100000 pixels declared in a few bytes.
    Shell(
        "printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR\\0\\001\\206\\240\\0\\001\\206\\240\\010\\002"
        "\\0\\0\\0' >huge.png");
    // huge.png declares 10,000 megapixels against a limit of 50. photo.heic comes after all the
    // bad files, so its output shows that the batch went on.
    const Result result =
        Run("--max-megapixels 50 -c 200,60,60 -t 70 -d out good.tif cut1.png cut2.tif cut3.heic "
            "cut4.webp bad.tif cmyk.tif float.tif anim.gif huge.png nodecoder.heic photo.heic");
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> failed;
    std::istringstream lines(result.err);
    // "selkora-cli: " has 13 characters, so the search from there passes the first colon and finds
    // the one after the file's name.
    for (std::string line; std::getline(lines, line);) failed.push_back(line.substr(0, line.find(':', 13)));
    // Sorted, as the list of bad files is, so the test does not depend on the order in which
    // photos finish.
    std::sort(failed.begin(), failed.end());
    const std::vector<std::string> bad = {"anim.gif",  "bad.tif",   "cmyk.tif",  "cut1.png", "cut2.tif",
                                          "cut3.heic", "cut4.webp", "float.tif", "huge.png", "nodecoder.heic"};
    std::vector<std::string> expected;
    for (const std::string& file : bad) expected.push_back("selkora-cli: " + file);
    // The whole lists are compared, so a second line for one file would fail as well as a missing
    // one.
    EXPECT_EQ(failed, expected) << result.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"good.jpg", "photo.jpg"}));
}

TEST_F(FormatsCli, AnEndlessPipeEndsPastWhatTheLimitsFrameNeeds)
{
    Shell("convert src.ppm -compress LZW good.tif");
    // /dev/zero never ends, so the run finishes only if the tool stops reading by itself.
    const Result result = Run("--max-megapixels 1 -c 200,60,60 -t 70 -s -", "{ cat good.tif; cat /dev/zero; }");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the input goes on past"), std::string::npos) << result.err;
}

TEST_F(FormatsCli, WebpOutputsReadBackWithDwebpAsThePngOutputsAre)
{
    // A profile other than sRGB, which every picture carries.
    formats_testing::EncodeHeif(Pattern(61, 43), 1, {}, made::AdobeRgb(), Path("in.heic"));
    if (IsSkipped()) return;
    const std::string select = "-c 200,60,60 -t 70 ";
    ASSERT_EQ(Run(select + "-o out.png -m mask.png in.heic").status, 0);
    // ppmtoppm makes the grey mask a colour PPM, the form that dwebp -ppm writes, so that cmp can
    // compare the files byte by byte.
    Shell("pngtopnm out.png >out.ppm && pngtopnm mask.png | ppmtoppm >mask.ppm");
    ASSERT_EQ(Run(select + "--lossless -o out.webp -m mask.webp --preview preview.webp in.heic").status, 0);
    Shell(
        "dwebp -quiet out.webp -ppm -o lossless.ppm && cmp lossless.ppm out.ppm && "
        "dwebp -quiet mask.webp -ppm -o mask-webp.ppm && cmp mask-webp.ppm mask.ppm && "
        "dwebp -quiet preview.webp -ppm -o preview.ppm");
    Shell("webpmux -get icc out.webp -o out.icc >/dev/null 2>&1");
    EXPECT_EQ(Read(Path("out.icc")), made::AdobeRgb());
    // Lossy, smaller at a lower quality.
    ASSERT_EQ(Run(select + "-o high.webp in.heic").status, 0);
    ASSERT_EQ(Run(select + "-q 40 -o low.webp in.heic").status, 0);
    Shell("dwebp -quiet low.webp -ppm -o low.ppm");
    EXPECT_LT(Read(Path("low.webp")).size(), Read(Path("high.webp")).size());
    // -d's pictures take --format's extension; the masks stay PNG files.
    ASSERT_EQ(Run(select + "--format webp --lossless -d out -M in.heic src.png").status, 0);
    // in.ppm must equal the out.ppm of the single run above, so the batch writes the same pixels.
    Shell(
        "dwebp -quiet out/in.webp -ppm -o in.ppm && cmp in.ppm out.ppm && test -s out/src.webp && "
        "test -s out/in.mask.png");
    // A command line that does not combine ends with status 2, unlike the 1 of a photo that fails.
    const Result pointless = Run(select + "--lossless -o out.jpg in.heic");
    EXPECT_EQ(pointless.status, 2);
    EXPECT_NE(pointless.err.find("--lossless is for WebP outputs, and none is written"), std::string::npos);
}

}  // namespace
