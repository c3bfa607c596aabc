// selkora-cli end to end: the real program on files that the tests make, its outputs checked
// against the engine run in-process.
#include "GoPipeline.h"
#include "JpegFixtures.h"
#include "JpegImage.h"
#include "MaskCleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <png.h>
#include <sys/wait.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// status stays -1 unless the command ran and exited normally; out and err hold the complete text
// of the two redirected streams.
struct Result {
    int status = -1;
    std::string out, err;
};

// Each test starts with a 70x50 photo.jpg in its scratch folder. The sizes and totals written into
// the tests, such as 3500 pixels, follow from that pattern.
class Cli : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        photo_ = Write("photo.jpg", EncodeJpeg(Pattern(70, 50)));
    }

    // The arguments reach the shell unquoted, so spaces separate them. Relative names resolve in
    // the scratch folder because of the cd. Every run overwrites stdout.txt and stderr.txt, but a
    // Result holds copies, so an earlier one stays valid after a later run.
    Result Run(const std::string& arguments)
    {
        const std::string command = "cd '" + folder_.string() + "' && '" SELKORA_CLI "' " + arguments +
                                    " >stdout.txt 2>stderr.txt </dev/null";
        const int status = std::system(command.c_str());
        Result result;
        // WEXITSTATUS means something only when WIFEXITED holds. An exit status lies in 0..255, so
        // -1 cannot be mistaken for one.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto text = [&](const char* name) {
            const std::vector<std::uint8_t> bytes = Read(Path(name));
            return std::string(bytes.begin(), bytes.end());
        };
        result.out = text("stdout.txt");
        result.err = text("stderr.txt");
        return result;
    }

    // What Go, Filter and Save make of the photo in the window.
    struct Expected {
        TBitmap32 source, mask, picture;
    };
    // Runs the engine in-process to get the bitmaps the program's files are compared with. width
    // and height are there only because the call needs them; the bitmaps carry their own sizes.
    Expected Go(const fs::path& file, const CentralColour& centre, const Thresholds& thresholds, bool filter = false)
    {
        Expected e;
        std::int32_t width = 0, height = 0;
        LoadAndScan(file, centre, thresholds, {e.source, e.mask, e.picture, width, height});
        if (filter) {
            // The mask is cleaned before it is applied, otherwise the picture would still follow
            // the unfiltered mask.
            CleanMask(e.mask);
            ApplyMask(e.source, e.mask, e.picture);
        }
        return e;
    }

    // JPEG is lossy, so a written file cannot be compared with the expected pixels. The expected
    // picture is encoded as well, and the bytes are compared; this holds only while the program
    // encodes with the same settings as a default TJPEGImage.
    static std::vector<std::uint8_t> Save(const TBitmap32& picture)
    {
        TJPEGImage jpeg;
        jpeg.Assign(&picture);
        return jpeg.SaveToMemory();
    }

    // A PNG's pixels as opaque TColor32, through libpng's simple interface.
    static TBitmap32 ReadPng(const fs::path& file, bool& grey)
    {
        png_image image{};
        // libpng requires the structure to be zeroed and its version set before the first call.
        image.version = PNG_IMAGE_VERSION;
        TBitmap32 bmp;
        // On failure the bitmap is returned without a size and grey is left unchanged, so Same
        // fails against any expected image that has pixels.
        if (!png_image_begin_read_from_file(&image, file.c_str())) return bmp;
        // The format describes the file only until the next line replaces it with the one wanted
        // for the output, so grey must be read first.
        grey = image.format == PNG_FORMAT_GRAY;
        image.format = PNG_FORMAT_BGRA;
        bmp.SetSize(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height));
        // A row stride of 0 means tightly packed rows, which is how Same walks the pixels. A file
        // without alpha gets 255 in each alpha byte.
        png_image_finish_read(&image, nullptr, bmp.Bits(), 0, nullptr);
        return bmp;
    }

    // Sizes are compared first: 70x50 and 50x70 both have 3500 pixels, and a smaller b would be
    // read past its end.
    static bool Same(const TBitmap32& a, const TBitmap32& b)
    {
        return a.Width() == b.Width() && a.Height() == b.Height() &&
               std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
    }

    fs::path photo_;
};

}  // namespace

TEST_F(Cli, WritesThePictureAsSaveDoesAndTheMaskLosslessly)
{
    const Result result = Run("-c 200,60,40 -t 50,40,255 -o picture.jpg -m mask.png -s photo.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Expected expected = Go(photo_, {200, 60, 40}, {50, 40, 255});
    EXPECT_EQ(Read(Path("picture.jpg")), Save(expected.picture));
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));
    EXPECT_TRUE(grey);
    const auto in_range = std::count(expected.mask.Bits(), expected.mask.Bits() + 3500, mask_white);
    // With no pixel in range, the comparisons would say little about how the colours are matched.
    ASSERT_GT(in_range, 0);
    EXPECT_EQ(result.out, "photo.jpg: 70x50, " + std::to_string(in_range) + " of 3500 pixels in range\n");

    // The formats are swapped here: the picture goes to PNG and is compared by pixels, the mask to
    // JPEG and is compared by bytes.
    ASSERT_EQ(Run("-c 200,60,40 -t 50,40,255 -o picture.png -m mask.jpg photo.jpg").status, 0);
    EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), expected.picture));
    EXPECT_FALSE(grey);
    EXPECT_EQ(Read(Path("mask.jpg")), Save(expected.mask));
}

TEST_F(Cli, PicksTheCentralColourAndFiltersAsTheWindowDoes)
{
    ASSERT_EQ(Run("--pick 10,20 --thresholds 30 --filter --output picture.jpg --mask mask.png photo.jpg").status, 0);
    TBitmap32 source;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photo_);
    jpeg.DrawTo(source);
    // The colour comes from the decoded photo, not from the pattern, because JPEG compression may
    // have changed it.
    const TColor32 c = source.ReadPixel(10, 20);
    const Expected expected = Go(photo_, {RedOf32(c), GreenOf32(c), BlueOf32(c)}, {30, 30, 30}, true);
    EXPECT_EQ(Read(Path("picture.jpg")), Save(expected.picture));
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));

    // Columns run from 0 to 69, so 70 is the first one outside.
    const Result outside = Run("-p 70,0 -o x.jpg photo.jpg");
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "selkora-cli: photo.jpg: pixel 70,0 lies outside the 70x50 image.\n");
}

TEST_F(Cli, ABatchGoesOnPastABadFileAndSaysWhichFailed)
{
    Write("second.jpeg", EncodeJpeg(Pattern(20, 30, 9)));
    Write("not-a-photo.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Write("empty.jpg", {});
    // Two good inputs stand among three bad ones. One failure is enough for status 1, yet
    // second.jpeg, which follows a bad file, must still be written.
    const Result result = Run("-d out -M -c 0,255,0 -t 90 photo.jpg not-a-photo.jpg second.jpeg empty.jpg missing.jpg");
    EXPECT_EQ(result.status, 1);
    std::istringstream lines(result.err);
    std::vector<std::string> errors;
    for (std::string line; std::getline(lines, line);) errors.push_back(line);
    // Sorted so that the test does not depend on the order in which the failures are reported.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "selkora-cli: empty.jpg: There is no picture to save.",
                          "selkora-cli: missing.jpg: Impossible d'ouvrir le fichier \"" +
                              DisplayName(Path("missing.jpg")) + "\". No such file or directory.",
                          "selkora-cli: not-a-photo.jpg: Erreur JPEG #53.",
                      }));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(Path("out"))) written.push_back(entry.path().filename().string());
    // directory_iterator gives its entries in no specified order.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"photo.jpg", "photo.mask.png", "second.jpg", "second.mask.png"}));
    const Expected second = Go(Path("second.jpeg"), {0, 255, 0}, {90, 90, 90});
    EXPECT_EQ(Read(Path("out/second.jpg")), Save(second.picture));
}

TEST_F(Cli, NeverOverwritesAnInputNorLeavesAPartialOutput)
{
    const std::vector<std::uint8_t> original = Read(photo_);
    // The hard link is a second name for the same file, so comparing path names alone would not
    // reveal the clash.
    fs::create_hard_link(photo_, Path("same-file.jpg"));
    // The last case names no output file: the name derived from the input inside "." is the input
    // itself.
    for (const char* arguments : {"-o photo.jpg photo.jpg", "-o same-file.jpg photo.jpg", "-m photo.jpg photo.jpg",
                                  "-d . photo.jpg"}) {
        SCOPED_TRACE(arguments);
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("refusing to overwrite the input file"), std::string::npos) << result.err;
        EXPECT_EQ(Read(photo_), original);
    }

    // An input that fails after its last row was decoded leaves the earlier output as it was.
    std::vector<std::uint8_t> late_error = original;
    // Inserting before the last two bytes keeps the end-of-image marker last and leaves the image
    // data ahead of it untouched.
    late_error.insert(late_error.end() - 2, {0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0});
    Write("late-error.jpg", late_error);
    const std::vector<std::uint8_t> old_output = {'o', 'l', 'd'};
    Write("out.jpg", old_output);
    const Result failed = Run("-o out.jpg -m mask.png late-error.jpg");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Erreur JPEG #"), std::string::npos);
    EXPECT_EQ(Read(Path("out.jpg")), old_output);
    EXPECT_FALSE(fs::exists(Path("mask.png")));

    const Result no_folder = Run("-o no-such-folder/out.jpg photo.jpg");
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_NE(no_folder.err.find("Impossible de créer le fichier"), std::string::npos);
    // Only what the test put there is left: no temporary file.
    std::size_t entries = 0;
    // Each comparison adds 0 or 1. Leaving out stdout.txt and stderr.txt, four remain: photo.jpg,
    // same-file.jpg, late-error.jpg and out.jpg.
    for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.path().extension() != ".txt";
    EXPECT_EQ(entries, 4u);
}

TEST_F(Cli, UsageErrorsExitWith2AndSayWhatIsWrong)
{
    fs::create_directory(Path("other"));
    // An empty file is enough, since the clash of output names must be reported as a usage error,
    // not as a failed input.
    Write("other/photo.jpg", {});
    // Many cases carry -s so that there is something to do and the message under test is the one
    // that appears. 256 and 2147483648 are each one past the accepted maximum.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"", "no INPUT given"},
        {"-s -x photo.jpg", "unknown option '-x'"},
        {"--frobnicate photo.jpg", "unknown option '--frobnicate'"},
        {"-s photo.jpg -c", "option '-c' needs a value"},
        {"photo.jpg", "nothing to do: give --output, --mask, --output-dir or --stats"},
        {"-o a.jpg photo.jpg photo.jpg", "--output and --mask take a single INPUT and no --output-dir"},
        {"-o a.gif photo.jpg", "--output: 'a.gif' names no known format (.jpg, .jpeg or .png)"},
        {"-s -t 256 photo.jpg", "--thresholds: 256 is outside 0..255"},
        {"-s -t 1,2 photo.jpg", "--thresholds takes R,G,B or one value for all three"},
        {"-s -c 1,2,x photo.jpg", "--colour: 'x' is not a whole number"},
        {"-s -c 2147483648,0,0 photo.jpg", "--colour: 2147483648 is outside -2147483648..2147483647"},
        {"-s -c 1,2,3 -p 1,1 photo.jpg", "--colour and --pick cannot be used together"},
        {"-M -s photo.jpg", "--masks needs --output-dir"},
        {"-d out photo.jpg other/photo.jpg", "two outputs would be written to 'out/photo.jpg'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  std::string("selkora-cli: ") + c.message + "\nTry 'selkora-cli --help' for more information.\n");
        EXPECT_EQ(result.out, "");
    }
    // The last case names "out" as its folder, so a usage error must be found before any folder is
    // created.
    EXPECT_FALSE(fs::exists(Path("out")));

    const Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: selkora-cli [options] INPUT...\n", 0), 0u);
    const Result version = Run("-V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "selkora-cli " SELKORA_VERSION "\n");
}

// Central values far outside 0..255 are used as they are: nothing is in range.
TEST_F(Cli, ExtremeCentralColoursPutNoPixelInRange)
{
    // Red alone settles it: even a red of 0 is 2147483648 away from the centre, which does not fit
    // a signed 32-bit integer. Blue would not, as 300 is only 45 away from 255. Finding no pixel
    // still counts as success.
    const Result result = Run("-s -c -2147483648,2147483647,300 -t 255 photo.jpg");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "photo.jpg: 70x50, 0 of 3500 pixels in range\n");
}
