// selkora-cli end to end: the real program on files that the tests make, its outputs checked
// against the engine run in-process.
#include "engine/edges/BoundedFeather.h"
#include "engine/edges/DistanceMorph.h"
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/Soften.h"
#include "engine/selection/AreaSample.h"
#include "engine/selection/Feather.h"
#include "engine/selection/GreyRule.h"
#include "engine/regions/KeptRegions.h"
#include "engine/mask/MaskCleanup.h"
#include "engine/pixels/Orientation.h"
#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"
#include "tests/common/FrameSize.h"
#include "tests/common/JpegFixtures.h"
#include "tests/common/LoadAndScan.h"
#include "tests/engine/AlphaScenes.h"
#include "tests/tools/CliFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <png.h>
#include <zlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

// JPEG outputs are compared byte for byte with what the in-process encoder makes, PNG outputs by
// their decoded pixels. The second run swaps the two extensions, which shows that the format
// follows the name given and not whether it holds the picture or the mask.
TEST_F(Cli, WritesThePictureAsSaveDoesAndTheMaskLosslessly)
{
    // With a threshold of 255 no blue level can be too far from 40, so only red (150 to 250) and
    // green (20 to 100) decide here.
    const Result result = Run("-c 200,60,40 -t 50,40,255 -o picture.jpg -m mask.png -s photo.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Expected expected = Go(photo_, {200, 60, 40}, {50, 40, 255});
    EXPECT_EQ(Read(Path("picture.jpg")), Save(expected.picture));
    // ReadPng sets this from the format that the file itself declares, before it asks for BGRA
    // pixels. It starts as the opposite of what is expected, so a read that fails early cannot
    // pass the check.
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));
    EXPECT_TRUE(grey);
    // 3500 is 70 x 50, the whole photo. The count must be above 0, or the report would be checked
    // on an empty selection only.
    const auto in_range = std::count(expected.mask.Bits(), expected.mask.Bits() + 3500, mask_white);
    ASSERT_GT(in_range, 0);
    EXPECT_EQ(result.out,
              "photo.jpg: 70x50, " + std::to_string(in_range) + " of 3500 pixels in range, colour 200,60,40\n");

    ASSERT_EQ(Run("-c 200,60,40 -t 50,40,255 -o picture.png -m mask.jpg photo.jpg").status, 0);
    EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), expected.picture));
    EXPECT_FALSE(grey);
    EXPECT_EQ(Read(Path("mask.jpg")), Save(expected.mask));
}

// Larger images are deflated in pieces on several threads; the pieces make one lossless image.
TEST_F(Cli, PngOutputsInManyPiecesHoldEveryPixel)
{
    const fs::path large = Write("large.jpg", EncodeJpeg(Pattern(1200, 700, 5)));
    // Thresholds of 255 round black take in every colour, so the picture must equal the decoded
    // photo. The two option lines below reach the same result in different ways, one with the
    // default colour and one with a picked pixel.
    const Expected all = Go(large, {0, 0, 0}, {255, 255, 255});
    const Expected some = Go(large, {200, 60, 40}, {60, 60, 60}, true);
    for (const char* options : {"-t 255", "-t 255 --pick 0,0"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Run(std::string(options) + " -o picture.png large.jpg").status, 0);
        bool grey = true;
        EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), all.source));
        EXPECT_FALSE(grey);
        // The size of the image data once inflated: each of the 700 rows has one filter byte and
        // three bytes for each of 1200 pixels, 2520700 in all. WholePng also checks the sums over
        // the joined pieces, which a decoder that stops after the last row would leave unread.
        EXPECT_TRUE(WholePng(Path("picture.png"), 700 * (1 + 3 * 1200)));
    }
    ASSERT_EQ(Run("-c 200,60,40 -t 60 -f -o picture.png -m mask.png large.jpg").status, 0);
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), some.picture));
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), some.mask));
    EXPECT_TRUE(grey);
    // The mask takes one bit a pixel: 150 bytes and a filter byte for each row, 105700 bytes in
    // all.
    EXPECT_TRUE(WholePng(Path("mask.png"), 700 * (1 + 1200 / 8)));
}

TEST_F(Cli, PicksTheCentralColourAndFiltersAsTheWindowDoes)
{
    // The long names of the options are used here, where the other tests mostly use the short
    // ones. One value after --thresholds goes to all three channels.
    ASSERT_EQ(Run("--pick 10,20 --thresholds 30 --filter --output picture.jpg --mask mask.png photo.jpg").status, 0);
    TBitmap32 source;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photo_);
    jpeg.DrawTo(source);
    // The central colour has to come from the decoded pixel and not from the pattern that was
    // drawn, because JPEG coding shifts the levels.
    const TColor32 c = source.ReadPixel(10, 20);
    const Expected expected = Go(photo_, {RedOf32(c), GreenOf32(c), BlueOf32(c)}, {30, 30, 30}, true);
    EXPECT_EQ(Read(Path("picture.jpg")), Save(expected.picture));
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));

    // Columns run from 0 to 69, so 70 is the first one outside. This depends on the photo's size
    // and is a failure of the INPUT, with exit status 1, where a malformed option gives 2.
    const Result outside = Run("-p 70,0 -o x.jpg photo.jpg");
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "selkora-cli: photo.jpg: pixel 70,0 lies outside the 70x50 image.\n");
}

TEST_F(Cli, ABatchGoesOnPastABadFileAndSaysWhichFailed)
{
    Write("second.jpeg", EncodeJpeg(Pattern(20, 30, 9)));
    // These eight bytes are the PNG signature and nothing more. The file is recognised by its
    // content in spite of its .jpg name, and so the error speaks of a PNG that is cut short.
    Write("not-a-photo.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Write("empty.jpg", {});
    const Result result = Run("-d out -M -c 0,255,0 -t 90 photo.jpg not-a-photo.jpg second.jpeg empty.jpg missing.jpg");
    EXPECT_EQ(result.status, 1);
    std::istringstream lines(result.err);
    std::vector<std::string> errors;
    for (std::string line; std::getline(lines, line);) errors.push_back(line);
    // The messages are sorted before they are compared, so the test does not depend on the order
    // in which the files of the batch finish. The list of written files below is sorted for the
    // same reason, as a directory is read in no fixed order.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "selkora-cli: empty.jpg: the file is empty: there is no picture to save.",
                          "selkora-cli: missing.jpg: cannot open: No such file or directory.",
                          "selkora-cli: not-a-photo.jpg: the PNG file is cut short.",
                      }));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(Path("out"))) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // The whole listing is compared, which also shows that the three bad files left nothing
    // behind, not even an unfinished output. second.jpeg comes out under the extension .jpg.
    EXPECT_EQ(written, (std::vector<std::string>{"photo.jpg", "photo.mask.png", "second.jpg", "second.mask.png"}));
    const Expected second = Go(Path("second.jpeg"), {0, 255, 0}, {90, 90, 90});
    EXPECT_EQ(Read(Path("out/second.jpg")), Save(second.picture));
}

// On a terminal a batch says how far it is, which file it is on and how fast it goes, on one
// line that it rewrites; elsewhere the error output holds only what went wrong.
TEST_F(Cli, ABatchShowsItsProgressOnATerminalOnly)
{
    Write("second.jpg", EncodeJpeg(Pattern(20, 30, 9)));
    Write("bad.jpg", {});
    // A pseudo-terminal pair: the test holds this side and reads from it, and the tool's error
    // output is the other side. The pair must be granted and unlocked before the other side can be
    // opened. O_NOCTTY keeps it from becoming the controlling terminal of the test itself.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string user_side = ptsname(terminal);
    const int held = open(user_side.c_str(), O_RDWR | O_NOCTTY);  // so that the line outlives the tool
    ASSERT_GE(held, 0);
    // Only the error output goes to the terminal, so that is the stream which decides whether
    // progress is shown. One job at a time (-j 1) takes the files in the order given, which lets
    // the checks below name the file that goes with each count.
    const std::string command = "cd '" + folder_.string() +
                                "' && " SELKORA_CLI_EMULATOR " '" SELKORA_CLI
                                "' -j 1 -d out -c 0,0,0 photo.jpg bad.jpg second.jpg </dev/null >/dev/null 2>" +
                                user_side;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The held descriptor keeps the terminal open, so a blocking read would wait for ever once the
    // buffer is empty. Without blocking, it returns -1 there and ends the loop below.
    ASSERT_EQ(fcntl(terminal, F_SETFL, O_NONBLOCK), 0);
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(got));
    close(held);
    close(terminal);
    // Each state of the line starts with a carriage return, which is what writes it over the one
    // before. The file that failed counts as done too, so the last state is 3 of 3 with 1 failed.
    EXPECT_NE(seen.find("\rselkora-cli: 0 of 3 done, photo.jpg"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rselkora-cli: 1 of 3 done, bad.jpg, "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" photos/s ("), std::string::npos) << seen;
    EXPECT_NE(seen.find(" megapixels/s)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("selkora-cli: bad.jpg: the file is empty"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rselkora-cli: 3 of 3 done, 1 failed, "), std::string::npos) << seen;
    // The last four bytes return to the start of the line and erase it, so a finished batch leaves
    // no half line on the terminal.
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;  // taken off at the end

    // The same batch with its error output sent to a file. Exact equality shows that no progress
    // text gets into it.
    const Result hidden = Run("-j 1 -d out -c 0,0,0 photo.jpg bad.jpg second.jpg");
    EXPECT_EQ(hidden.err, "selkora-cli: bad.jpg: the file is empty: there is no picture to save.\n");
}

TEST_F(Cli, NeverOverwritesAnInputNorLeavesAPartialOutput)
{
    const std::vector<std::uint8_t> original = Read(photo_);
    // A hard link is another name for the same file. Comparing paths would miss it, so the refusal
    // has to look at which file a name leads to.
    fs::create_hard_link(photo_, Path("same-file.jpg"));
    // The input is reached by its own name, by the link and through an output folder that is its
    // own, for the picture and for the mask. The option sets vary because each way through the
    // tool has to refuse before it writes.
    for (const char* arguments : {"-o photo.jpg photo.jpg", "-o same-file.jpg photo.jpg", "-m photo.jpg photo.jpg",
                                  "-d . photo.jpg", "--keep-metadata --auto-orient -o same-file.jpg photo.jpg",
                                  "-f --feather 9 -m photo.jpg photo.jpg", "--hue 20 -d . photo.jpg"}) {
        SCOPED_TRACE(arguments);
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("refusing to overwrite the input file"), std::string::npos) << result.err;
        EXPECT_EQ(Read(photo_), original);
    }

    // An input that fails after its last row was decoded leaves the earlier output as it was,
    // on each way through the tool: in bands, whole, turned upright.
    std::vector<std::uint8_t> late_error = WithMarkers(original, {{0xE1, ExifBlock(6)}});
    // A second frame header goes in just before the two bytes of the end marker: length 11, 8
    // bits, 1 x 1 pixel, one component. The rows decode normally, and the error comes only when
    // the decoder reads on past them. ExifBlock(6) gives --auto-orient something to turn.
    late_error.insert(late_error.end() - 2, {0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0});
    Write("late-error.jpg", late_error);
    const std::vector<std::uint8_t> old_output = {'o', 'l', 'd'};
    Write("out.jpg", old_output);
    for (const char* options : {"", "-f --feather 5", "--auto-orient --keep-metadata --hue 20"}) {
        SCOPED_TRACE(options);
        const Result failed = Run(std::string("-o out.jpg -m mask.png late-error.jpg ") + options);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find(": JPEG error "), std::string::npos) << failed.err;
        // The failure comes after every row has been decoded, so an output may take its final name
        // only once the input has been read to its end. Otherwise the old content would be gone
        // here.
        EXPECT_EQ(Read(Path("out.jpg")), old_output);
        EXPECT_FALSE(fs::exists(Path("mask.png")));
    }

    const Result no_folder = Run("-c 0,0,0 -o no-such-folder/out.jpg photo.jpg");
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_EQ(no_folder.err,
              "selkora-cli: photo.jpg: cannot create 'no-such-folder/out.jpg': No such file or directory.\n");
    // Only what the test put there is left: no temporary file.
    std::size_t entries = 0;
    // Run leaves status.txt, stdout.txt and stderr.txt in the folder, so .txt files are not
    // counted. The four that remain are photo.jpg, same-file.jpg, late-error.jpg and out.jpg.
    for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.path().extension() != ".txt";
    EXPECT_EQ(entries, 4u);
}

TEST_F(Cli, UsageErrorsExitWith2AndSayWhatIsWrong)
{
    fs::create_directory(Path("other"));
    // A second photo.jpg in another folder, for the case where two inputs would get the same name
    // in the output folder. It may be empty, since the clash has to be found before any photo is
    // read.
    Write("other/photo.jpg", {});
    // Each message is the exact text between the program's name and the hint about --help. A
    // reworded option message needs its line changed here.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"", "no INPUT given"},
        {"-s -x photo.jpg", "unknown option '-x'"},
        {"--frobnicate photo.jpg", "unknown option '--frobnicate'"},
        {"-s photo.jpg -c", "option '-c' needs a value"},
        // Named as typed, also within a group of short options or after a value taken from the
        // next argument.
        {"--stats -zf photo.jpg", "unknown option '-z'"},
        {"-o -- -x.jpg", "unknown option '-x'"},
        {"--colour=1,2,3 -sz photo.jpg", "unknown option '-z'"},
        {"--frobnicate=1 photo.jpg", "unknown option '--frobnicate'"},
        {"-s photo.jpg --colour", "option '--colour' needs a value"},
        {"--filter=1 -s photo.jpg", "option '--filter' takes no value"},
        {"--connected=1 -s photo.jpg", "option '--connected' takes no value"},
        {"-c 1,2,3 photo.jpg", "nothing to do: give --output, --mask, --preview, --output-dir, --stats or --explain"},
        {"-o a.jpg photo.jpg photo.jpg", "--output and --mask take a single INPUT and no --output-dir"},
        {"-o a.gif photo.jpg", "--output: 'a.gif' names no known format (.jpg, .jpeg, .png or .webp)"},
        {"-s -t 256 photo.jpg", "--thresholds: 256 is outside 0..255"},
        {"-s --grow 1001 photo.jpg", "--grow: 1001 is outside 0..1000"},
        {"-s --shrink=-1 photo.jpg", "--shrink: -1 is outside 0..1000"},
        {"-s --soften 1001 photo.jpg", "--soften: 1001 is outside 0..1000"},
        {"-s --refine 0 photo.jpg", "--refine: 0 is outside 1..100"},
        {"-s --refine=101 photo.jpg", "--refine: 101 is outside 1..100"},
        {"-s --refine --soften 3 photo.jpg",
         "--refine and --soften cannot be given together: each makes the soft edge"},
        {"-s --feather 3 --soften 3 photo.jpg",
         "--soften and --feather cannot be given together: each makes the soft edge"},
        {"-s --refine 5 --feather 3 photo.jpg",
         "--refine and --feather cannot be given together: each makes the soft edge"},
        {"-s --grow 2 --shrink 2 photo.jpg", "--grow and --shrink cannot be given together"},
        {"-s -t 1,2 photo.jpg", "--thresholds takes R,G,B or one value for all three"},
        {"-s -c 1,2,x photo.jpg", "--colour: 'x' is not a whole number"},
        {"-s -c 2147483648,0,0 photo.jpg", "--colour: 2147483648 is outside -2147483648..2147483647"},
        {"-M -s photo.jpg", "--masks needs --output-dir"},
        {"-d out photo.jpg other/photo.jpg", "two outputs would be written to 'out/photo.jpg'"},
        {"-s --hue 20 -t 30 photo.jpg",
         "--thresholds and --hue are alternatives: give a colour and thresholds, or a hue range"},
        {"-s --min-saturation 20 photo.jpg", "--min-saturation needs --hue"},
        {"-s --hue 360 photo.jpg", "--hue: 360 is outside 0..359"},
        {"-s --hue 10,181 photo.jpg", "--hue: width 181 is outside 0..180"},
        {"-s --hue 10,1,2 photo.jpg", "--hue takes H or H,W"},
        {"-s --hue 10 --min-saturation 101 photo.jpg", "--min-saturation: 101 is outside 0..100"},
        {"-s --feather 256 photo.jpg", "--feather: 256 is outside 0..255"},
        {"-s --feather=-1 photo.jpg", "--feather: -1 is outside 0..255"},
        {"--explain 1 photo.jpg", "--explain takes X,Y"},
        {"-s -c '#12345g' photo.jpg", "--colour: '#12345g' is not #rrggbb"},
        {"-s -c '#1234567' photo.jpg", "--colour: '#1234567' is not #rrggbb"},
        {"-o a.jpg -q 0 photo.jpg", "--quality: 0 is outside 1..100"},
        {"-o a.jpg --quality 101 photo.jpg", "--quality: 101 is outside 1..100"},
        {"-o a.jpg --sampling 411 photo.jpg", "--sampling takes 444, 422 or 420"},
        {"-s -c 1,2,3/256 photo.jpg", "--colour: 256 is outside 0..255"},
        {"-s -c 1,2,3/1,2 photo.jpg", "--colour takes thresholds R,G,B or one for all three after the slash"},
        {"-s --exclude 1,2,3/x photo.jpg", "--exclude: 'x' is not a whole number"},
        {"-s --delta-e 201 photo.jpg", "--delta-e: 201 is outside 0..200"},
        {"-s --delta-e=-0.5 photo.jpg", "--delta-e: -0.5 is outside 0..200"},
        {"-s --delta-e 8 -c 1,2,3/250 photo.jpg", "--colour: limit 250 is outside 0..200"},
        {"-s --delta-e 8 -c 300,2,3 photo.jpg", "--colour: with --delta-e each channel of 300,2,3 lies in 0..255"},
        {"-s --delta-e 8 -t 20 photo.jpg",
         "--thresholds and --delta-e are alternatives: give thresholds, or a limit of difference"},
        {"-s --hue 20 --delta-e 8 photo.jpg",
         "--delta-e measures from colours (--colour, --pick, --sample, --exclude): --hue keeps by hue"},
        {"-s --hue picked --pick 1,1 --delta-e 8 photo.jpg",
         "--delta-e cannot measure the hue that --pick takes with --hue"},
        {"-s --hue picked --hue picked,40 --pick 1,1 photo.jpg",
         "--pick takes its hue for the one --hue picked: give it once"},
        {"-s --sample 5,5,5,9 photo.jpg",
         "--sample: 5,5,5,9 holds no pixel: X1 and Y1 lie beyond the area, above X0 and Y0"},
        {"-s --sample 5,5,9 photo.jpg", "--sample takes X0,Y0,X1,Y1"},
        {"-s --pick 1,2,3,4 photo.jpg", "--pick takes X,Y or X,Y,R"},
        {"-s --connected photo.jpg", "--connected needs a seed: give --pick or --seed"},
        {"-s --seed 1,1 photo.jpg", "--seed needs --connected"},
        {"-s --exclude-hue 400 photo.jpg", "--exclude-hue: 400 is outside 0..359"},
        {"-s --previews photo.jpg", "--previews needs --output-dir"},
        {"-s --preview p.gif photo.jpg", "--preview: 'p.gif' names no known format (.jpg, .jpeg, .png or .webp)"},
        {"-s -d out --preview p.jpg photo.jpg",
         "--preview takes a single INPUT and no --output-dir (there, --previews)"},
        {"-o a.png -q 80 photo.jpg",
         "--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written"},
        {"-s --keep-metadata photo.jpg",
         "--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written"},
        {"-o - --format png -q 80 photo.jpg",
         "--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written"},
        {"-o - -m - photo.jpg", "--output and --mask cannot both go to the standard output"},
        {"-o - --format gif photo.jpg", "--format takes jpeg, png or webp"},
        {"-o a.png --format png photo.jpg",
         "--format is for what goes to the standard output (--output - or --mask -)"},
        {"-d out -o - photo.jpg", "--output and --mask take a single INPUT and no --output-dir"},
        {"-s - photo.jpg", "'-', the standard input, is read as the one INPUT, with no --output-dir"},
        {"-d out -", "'-', the standard input, is read as the one INPUT, with no --output-dir"},
        {"-s -t \"$(printf '1\\033[2K')\" photo.jpg", "--thresholds: '1\\x1b[2K' is not a whole number"},
        {"-s --hue picked --pick 1,1/5 photo.jpg",
         "--pick: '1,1/5' takes its hue for --hue, and a hue has nothing after a slash"},
    };
    // A usage error is found before any work: exit status 2, one message, the hint and nothing on
    // the standard output. In the case with printf the shell makes a real escape character, and
    // the message must show it as \x1b, so that an argument cannot steer the reader's terminal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  std::string("selkora-cli: ") + c.message + "\nTry 'selkora-cli --help' for more information.\n");
        EXPECT_EQ(result.out, "");
    }
    // Several of the lines above name a good output beside the mistake. None of those may have
    // been created.
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_FALSE(fs::exists(Path("a.jpg")));
    EXPECT_FALSE(fs::exists(Path("a.png")));

    // A photo alone gets three lines of what to try, and no more.
    const Result alone = Run("photo.jpg");
    // A photo without options is a usage error as well, but it gets examples to try in place of
    // the usual hint.
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(
        alone.err,
        "selkora-cli: try 'selkora-cli --keep X,Y -o picture.jpg photo.jpg' for the object at column X, row Y (or "
        "X%,Y%),\n"
        "selkora-cli: or 'selkora-cli --pick X,Y --hue picked -o picture.jpg photo.jpg' for that pixel's hue "
        "wherever it lies,\n"
        "selkora-cli: or 'selkora-cli --keep X,Y -d out/ photo.jpg' for the picture in out/, of as many photos as "
        "given.\n");

    const Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line. The same form is used for prefixes in the tests below.
    EXPECT_EQ(help.out.rfind("Usage: selkora-cli [options] INPUT...\n", 0), 0u);
    const Result version = Run("-V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "selkora-cli " SELKORA_VERSION "\n");
}

// A colour's own thresholds hold also where picks take their hue from --hue.
TEST_F(Cli, AColoursOwnThresholdsHoldBesideAHuePick)
{
    // The two runs differ only in what follows the slash. With 255 the colour takes in every pixel
    // whatever the hue range does; with 0 only that exact colour and the picked hue are left. If
    // the thresholds after the slash were dropped, both runs would report the same count.
    const Result none = Run("--hue picked --colour 200,60,40/0 --pick 1,1 -s photo.jpg");
    const Result all = Run("--hue picked --colour 200,60,40/255 --pick 1,1 -s photo.jpg");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.rfind("photo.jpg: 70x50, 3500 of 3500 pixels in range, kept colour 200,60,40/255; hue ", 0), 0u)
        << all.out;
    EXPECT_EQ(none.out.find("3500 of 3500"), std::string::npos) << none.out;
}

// Central values far outside 0..255 are used as they are: nothing is in range.
TEST_F(Cli, ExtremeCentralColoursPutNoPixelInRange)
{
    // The extremes of a 32-bit int. The distance from red 0 to -2147483648 is 2147483648, one more
    // than an int holds, so a plain int subtraction would overflow. Blue alone could be in range,
    // from level 45 up, but red and green are too far for any pixel.
    const Result result = Run("-s -c -2147483648,2147483647,300 -t 255 photo.jpg");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "photo.jpg: 70x50, 0 of 3500 pixels in range, colour -2147483648,2147483647,300\n");
}

namespace {

// Flat squares of 16 x 16 pixels side by side; their middles decode to about their colour.
TBitmap32 Squares(const std::vector<TColor32>& colours)
{
    // 16 pixels is the side of the largest coding unit when the colour is halved both ways, so no
    // unit covers two squares and their colours do not run into each other. The tests read the
    // middle of a square, at 16 * i + 8.
    TBitmap32 bmp;
    bmp.SetSize(16 * static_cast<std::int32_t>(colours.size()), 16);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < bmp.Width(); ++x) bmp.WritePixel(x, y, colours[static_cast<std::size_t>(x / 16)]);
    return bmp;
}

// The photo as the tool sees it before any selection. Expected values are worked out from these
// pixels and not from the colours drawn, because JPEG coding moves levels even at quality 100.
TBitmap32 Decoded(const fs::path& file)
{
    TBitmap32 source;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(file);
    jpeg.DrawTo(source);
    return source;
}

}  // namespace

// The tool's own words, whatever the window says: English, after the INPUT's name.
TEST_F(Cli, EveryFailureIsSaidInEnglishAfterTheInputsName)
{
    // The text comes as a string_view so that the literals marked sv keep the zero bytes inside
    // them. A plain C string would end at the first one.
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    const std::vector<std::uint8_t> original = Read(photo_);
    using namespace std::string_view_literals;
    Write("png.jpg", bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv));
    Write("gif.jpg", bytes("GIF89a\x10\0\x10\0\x80\0"sv));
    Write("bmp.jpg", bytes("BM\x36\x03\0\0\0\0\0\0\x36\0"sv));
    Write("tiff.jpg", bytes("MM\0*\0\0\0\x08"sv));
    Write("webp.jpg", bytes("RIFF\x24\0\0\0WEBPVP8 "sv));
    Write("pdf.jpg", bytes("%PDF-1.7\n"sv));
    // The literal is in two parts because "f" is a hexadecimal digit: written in one, the escape
    // \x18 would go on into "ftyp".
    Write("heic.jpg", bytes("\0\0\0\x18"
                            "ftypheic\0\0\0\0"sv));
    Write("text.jpg", bytes("not a photo"));
    // Begins with the two letters of a BMP file but is plain text. It must not be called a BMP
    // image, and so it ends in the decoder's own error, which quotes the bytes 0x42 0x4d ("BM").
    Write("bm-text.jpg", bytes("BMX is a band"));
    Write("empty.jpg", {});
    Write("no-frame.jpg", {0xFF, 0xD8});
    std::vector<std::uint8_t> cut = Read(photo_);
    cut.resize(cut.size() / 2);
    Write("cut.jpg", cut);
    fs::create_directory(Path("folder.jpg"));
    // One flat neutral square, the pixel without a hue that the --hue picked case needs.
    Write("squares.jpg", EncodeJpeg(Squares({Rgb(128, 128, 128)}), {.quality = 100}));
    const struct {
        const char* arguments;
        std::string err;
    } cases[] = {
        {"-s missing.jpg", "missing.jpg: cannot open: No such file or directory."},
        {"-s folder.jpg", "folder.jpg: cannot open: Is a directory."},
        {"-s png.jpg", "png.jpg: the PNG file is cut short."},
        {"-s gif.jpg", "gif.jpg: not a JPEG file (it looks like a GIF image)"},
        {"-s bmp.jpg", "bmp.jpg: not a JPEG file (it looks like a BMP image)"},
        {"-s tiff.jpg", "tiff.jpg: damaged TIFF file: Can not read TIFF directory count."},
        {"-s webp.jpg", "webp.jpg: the WebP file is cut short."},
        {"-s pdf.jpg", "pdf.jpg: not a JPEG file (it looks like a PDF document)"},
        {"-s heic.jpg", "heic.jpg: damaged HEIF file: its boxes: Invalid input: No 'ftyp' box."},
        {"-s text.jpg", "text.jpg: JPEG error 53: Not a JPEG file: starts with 0x6e 0x6f."},
        {"-s bm-text.jpg", "bm-text.jpg: JPEG error 53: Not a JPEG file: starts with 0x42 0x4d."},
        {"-s no-frame.jpg", "no-frame.jpg: JPEG error 51: JPEG datastream contains no image."},
        {"-o out.jpg empty.jpg", "empty.jpg: the file is empty: there is no picture to save."},
        {"--strict -s cut.jpg", "cut.jpg: Premature end of JPEG file."},
        {"-o folder.jpg/none/out.jpg photo.jpg",
         "photo.jpg: cannot create 'folder.jpg/none/out.jpg': No such file or directory."},
        {"-o photo.jpg photo.jpg", "photo.jpg: refusing to overwrite the input file photo.jpg."},
        {"-o - photo.jpg >>photo.jpg", "photo.jpg: refusing to overwrite the input file with the standard output."},
        {"-o - photo.jpg >/dev/full", "photo.jpg: cannot write to the standard output: No space left on device."},
        {"-p 70,0 -s photo.jpg", "photo.jpg: pixel 70,0 lies outside the 70x50 image."},
        {"--explain 0,50 -s photo.jpg", "photo.jpg: pixel 0,50 lies outside the 70x50 image."},
        {"--hue picked -p 8,8 -s squares.jpg", "squares.jpg: pixel 8,8 is a grey and has no hue."},
        {"-d photo.jpg/out photo.jpg", "photo.jpg/out: cannot create the folder: Not a directory."},
    };
    // The case that appends to photo.jpg uses >> because a single > would make the shell empty the
    // photo before the tool starts. The check after the loop then shows that nothing was appended
    // either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string arguments = c.arguments;
        const bool selects = arguments.find("--hue") != std::string::npos || arguments.find("-p ") != std::string::npos;
        // A colour is added unless the case chooses its own range. Without one, the warning about
        // the default colour would join the one line that is expected.
        const Result result = Run((selects ? "" : "-c 0,0,0 ") + arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "selkora-cli: " + c.err + "\n");
        // Where char is signed, bytes above 127 are negative, so this accepts only plain ASCII: a
        // message in the window's language with accented letters would fail it.
        EXPECT_TRUE(std::all_of(result.err.begin(), result.err.end(), [](char ch) { return ch > 0; })) << result.err;
    }
    EXPECT_EQ(Read(photo_), original);
}

// A picture that cannot be written fails as soon as its bytes do not go, while its bands are
// still made and encoded on helpers: every thread stops, and the failure is said once.
TEST_F(Cli, AnOutputThatFailsMidwayStopsTheWholeJob)
{
    Write("large.jpg", EncodeJpeg(Pattern(1600, 1200, 3)));
    // Three ways to the outputs: a typed colour, a pixel picked near the bottom of the 1200 rows,
    // and a sampled area with an explained point. Quality 100 makes the output large, and
    // /dev/full refuses every write for lack of space.
    for (const char* options : {"-c 200,60,40", "--pick 800,1190", "--sample 10,1000,1500,1199 --explain 5,1198"}) {
        SCOPED_TRACE(options);
        const Result result = Run(std::string(options) + " -q 100 -o - large.jpg >/dev/full");
        EXPECT_EQ(result.status, 1);
        // Compared as a whole, so a second message from another thread, or a report printed after
        // the failure, would show.
        EXPECT_EQ(result.err,
                  "selkora-cli: large.jpg: cannot write to the standard output: No space left on device.\n");
    }
}

// Black, the window's central colour, when none is chosen; said once for the whole run.
TEST_F(Cli, WithoutAChosenColourTheDefaultIsUsedAndSaid)
{
    Write("second.jpg", EncodeJpeg(Pattern(20, 30, 9)));
    const std::string warning =
        "selkora-cli: warning: no colour given: the default central colour, black (0,0,0) as in the window, is used; "
        "choose one with -c (--colour), --pick, --sample or --hue\n";
    // A picked, sampled or typed colour and a hue range each count as a choice, and so does black
    // when it is typed. An excluded colour does not, because it says nothing of what to keep. The
    // case with two photos expects the warning once.
    const struct {
        const char* arguments;
        bool warned;
    } cases[] = {
        {"-o picture.jpg photo.jpg", true},
        {"-t 30 -d out photo.jpg second.jpg", true},
        {"-c 0,0,0 -o picture.jpg photo.jpg", false},
        {"--colour=0,0,0 -o picture.jpg photo.jpg", false},
        {"-p 3,3 -o picture.jpg photo.jpg", false},
        {"--hue 20 -o picture.jpg photo.jpg", false},
        {"--sample 0,0,4,4 -o picture.jpg photo.jpg", false},
        {"--exclude 9,9,9 -o picture.jpg photo.jpg", true},  // excludes, and still keeps black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.warned ? warning : "");
    }
    // This output comes from the second case, the only one that writes to the folder: black with
    // thresholds of 30, which shows that the default named in the warning is the one used.
    EXPECT_EQ(Read(Path("out/second.jpg")), Save(Go(Path("second.jpg"), {0, 0, 0}, {30, 30, 30}).picture));
}

// An image to the standard output, through a pipe, is the file that the same run writes.
TEST_F(Cli, StandardOutputCarriesTheImageAsTheFileWouldHoldIt)
{
    const struct {
        const char* to_file;
        const char* to_stream;
        const char* file;  // that the stream must equal
    } cases[] = {
        {"-o out.jpg", "-o -", "out.jpg"},
        {"-o out.jpg -q 75 --sampling 444", "-o - -q 75 --sampling 444", "out.jpg"},
        {"-o out.png", "--output - --format png", "out.png"},
        {"-m out.png -f", "-m - --format=png -f", "out.png"},
        {"-m out.jpg", "--format jpeg -m -", "out.jpg"},
        {"-o x.jpg -m out.png", "-o x.jpg -m - --format png", "out.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to_stream);
        ASSERT_EQ(Run(std::string("-c 200,60,40 ") + c.to_file + " photo.jpg").status, 0);
        // The output goes through cat, so the tool writes to a pipe, where it cannot seek back to
        // complete a header or a length.
        const Result piped = Run(std::string("-c 200,60,40 ") + c.to_stream + " photo.jpg", {"", "cat"});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), Read(Path(c.file)));
        // Removed so that a later case which failed to write its file could not be compared with
        // this one.
        fs::remove(Path(c.file));
    }

    // The reports go to the error output, beside the image.
    const Result reported = Run("-c 200,60,40 -s --explain 1,1 -o - photo.jpg", {"", "cat"});
    ASSERT_EQ(reported.status, 0) << reported.err;
    EXPECT_EQ(reported.out.rfind("\xFF\xD8", 0), 0u);
    EXPECT_EQ(reported.err.rfind("photo.jpg: 70x50, ", 0), 0u) << reported.err;
    EXPECT_NE(reported.err.find("photo.jpg: pixel 1,1: colour "), std::string::npos) << reported.err;
}

// "-" as the INPUT reads the standard input: a pipe once, as it comes, or a file redirected to
// it from where it stands; the outputs are those of the file.
TEST_F(Cli, StandardInputIsReadAsTheFileWouldBe)
{
    // The photos differ in how far the tool can read them as they come: one coded in several
    // scans, one that viewers show turned, two with restart markers, and sizes from small to 1200
    // x 900.
    JpegOptions progressive;
    progressive.progressive = true;
    Write("large.jpg", EncodeJpeg(Pattern(900, 700, 3)));
    Write("progressive.jpg", EncodeJpeg(Pattern(300, 200, 4), progressive));
    Write("turned.jpg", WithMarkers(EncodeJpeg(Pattern(700, 900, 5)), {{0xE1, ExifBlock(6)}}));
    JpegOptions marked;
    marked.restart_in_rows = 1;
    Write("marked.jpg", EncodeJpeg(Pattern(900, 700, 6), marked));
    Write("big.jpg", EncodeJpeg(Pattern(1200, 900, 7)));
    Write("big-marked.jpg", EncodeJpeg(Pattern(1200, 900, 8), marked));
    // In the last case dd takes these five bytes off the file and cat passes on the rest, so the
    // pipe carries exactly photo.jpg. That is why the case names photo.jpg for its comparison.
    std::vector<std::uint8_t> after_junk = {'j', 'u', 'n', 'k', '!'};
    const std::vector<std::uint8_t> photo = Read(photo_);
    after_junk.insert(after_junk.end(), photo.begin(), photo.end());
    Write("after-junk.bin", after_junk);
    const struct {
        const char* file;
        Pipes from;
        const char* options;
    } cases[] = {
        {"photo.jpg", {"cat photo.jpg", ""}, "-c 200,60,40"},
        {"large.jpg", {"cat large.jpg", ""}, "-c 200,60,40 -s --explain 899,699"},
        {"large.jpg", {"cat large.jpg", ""}, "-p 5,5 -f"},
        // Read twice: a pipe is held whole.
        {"large.jpg", {"cat large.jpg", ""}, "--pick 450,690"},
        // Low enough in a photo large enough that a file is decoded in parts, the rows of the
        // lower parts waiting their turn.
        {"big.jpg", {"cat big.jpg", ""}, "--pick 600,460 -s"},
        {"big.jpg", {"cat big.jpg", ""}, "--sample 100,850,300,899 --explain 5,898 -s"},
        {"big-marked.jpg", {"cat big-marked.jpg", ""}, "--sample 0,700,1199,720 -s"},
        {"large.jpg", {"cat large.jpg", ""}, "-p 899,699 --connected"},
        // Restart markers: held, or read for the clean-up, and cut in strips.
        {"marked.jpg", {"cat marked.jpg", ""}, "--pick 450,690"},
        {"marked.jpg", {"cat marked.jpg", ""}, "-p 5,5 -f"},
        {"turned.jpg", {"cat turned.jpg", ""}, "-c 200,60,40"},
        {"turned.jpg", {"cat turned.jpg", ""}, "--auto-orient --keep-metadata --sample 0,0,9,9 -s"},
        {"progressive.jpg", {"cat progressive.jpg", ""}, "--hue 20 --feather 9"},
        {"photo.jpg", {"cat photo.jpg", "cat"}, "-c 200,60,40 --format png"},
        {"photo.jpg", {"{ dd bs=5 count=1 of=/dev/null status=none; cat; } <after-junk.bin", ""}, "-c 200,60,40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.from + " " + c.options);
        const bool piped_out = !c.from.through.empty();
        const std::string outputs = piped_out ? " -o - " : " -o out.jpg -m mask.png ";
        // The first run reads the file by its name and sets what is expected; the second gets the
        // same bytes through a pipe. Both write to the same names, so the first run's outputs are
        // read into memory before the second starts.
        const Result by_name = Run(c.options + outputs + c.file);
        ASSERT_EQ(by_name.status, 0) << by_name.err;
        const std::vector<std::uint8_t> picture = piped_out ? std::vector<std::uint8_t>() : Read(Path("out.jpg"));
        const std::vector<std::uint8_t> mask = piped_out ? std::vector<std::uint8_t>() : Read(Path("mask.png"));
        const Result streamed = Run(c.options + outputs + "-", c.from);
        ASSERT_EQ(streamed.status, 0) << streamed.err;
        // Reports begin with the INPUT's name, which is "(standard input)" for a pipe. The colon
        // and space belong to the text searched for, so only a name used as a prefix is replaced.
        // The replacement does not contain the name, so the search goes on from the same place
        // without finding it again.
        const auto named_stream = [name = std::string(c.file) + ": "](std::string report) {
            for (std::size_t at = 0; (at = report.find(name, at)) != std::string::npos;)
                report.replace(at, name.size(), "(standard input): ");
            return report;
        };
        // Warnings must agree as well: the turned photo written as stored brings one about its
        // orientation in both runs.
        EXPECT_EQ(streamed.err, named_stream(by_name.err));
        EXPECT_EQ(streamed.out, named_stream(by_name.out));
        // Without output files the comparison of the standard output above has already covered the
        // image.
        if (piped_out) continue;
        EXPECT_EQ(Read(Path("out.jpg")), picture);
        EXPECT_EQ(Read(Path("mask.png")), mask);
    }
    // A file redirected from where it stands is read as such.
    const Result redirected = Run("-c 200,60,40 -o redirected.jpg - <photo.jpg");
    ASSERT_EQ(redirected.status, 0) << redirected.err;
    ASSERT_EQ(Run("-c 200,60,40 -o named.jpg photo.jpg").status, 0);
    EXPECT_EQ(Read(Path("redirected.jpg")), Read(Path("named.jpg")));

    // An empty stream, another format, a stream cut short, and an output that is the very file
    // redirected to the input. In the last the tool is not told the input's name and still has to
    // see that -o leads to the same file.
    const struct {
        const char* arguments;
        Pipes from;
        std::string err;
    } failures[] = {
        {"-o out.jpg -", {}, "(standard input): the file is empty: there is no picture to save."},
        {"-o out.jpg -", {"printf 'GIF89a'", ""}, "(standard input): not a JPEG file (it looks like a GIF image)"},
        {"-o out.jpg -", {"head -c 3000 large.jpg", ""}, "(standard input): warning: Premature end of JPEG file"},
        {"-o photo.jpg - <photo.jpg", {}, "(standard input): refusing to overwrite the input file photo.jpg."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.arguments);
        const Result failed = Run(std::string("-c 0,0,0 ") + c.arguments, c.from);
        // Only the words are compared and not the exit status, because the stream that is cut
        // short ends in a warning and the others in failures.
        EXPECT_EQ(failed.err, "selkora-cli: " + c.err + "\n");
    }
    EXPECT_EQ(Read(photo_), photo);
}

// Binary on a terminal would garble it: refused before any work, as common tools do.
TEST_F(Cli, AnImageIsNotWrittenToATerminal)
{
    for (const char* outputs : {"-o -", "-m - --format png", "-o out.jpg -m -"}) {
        SCOPED_TRACE(outputs);
        // script runs the command on a terminal of its own and, with -e, passes on its exit
        // status. What that terminal showed ends up in terminal.txt.
        const std::string command = "cd '" + folder_.string() +
                                    "' && script -qec \"" SELKORA_CLI_EMULATOR " '" SELKORA_CLI "' -c 0,0,0 " +
                                    outputs + " photo.jpg\" /dev/null >terminal.txt";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        const std::vector<std::uint8_t> bytes = Read(Path("terminal.txt"));
        const std::string shown(bytes.begin(), bytes.end());
        const std::string format = std::string(outputs).find("png") != std::string::npos ? "PNG" : "JPEG";
        // The terminal turns each newline into a carriage return and a newline, which is why the
        // expected text has both. The format named is that of the image on the standard output, so
        // the case which also writes out.jpg speaks of the mask, a JPEG by default.
        EXPECT_EQ(shown, "selkora-cli: a " + format +
                             " image cannot go to the standard output, which is a terminal: redirect it to a file "
                             "or a pipe\r\nTry 'selkora-cli --help' for more information.\r\n");
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
}

// New options at their defaults change no byte of what the tool wrote before them.
TEST_F(Cli, DefaultsOfTheNewOptionsLeaveTheOutputsAsTheyWere)
{
    const Expected expected = Go(photo_, {200, 60, 40}, {50, 40, 255});
    const Expected filtered = Go(photo_, {200, 60, 40}, {50, 40, 255}, true);
    // Each entry states a default or adds nothing. The hexadecimal colour is 200,60,40 once more
    // (c8, 3c, 28), so a second range equal to the first keeps the same pixels, and --strict
    // matters only where there is a warning.
    for (const char* options : {"", "--feather 0", "-q 90 --sampling 420", "-c '#c83c28'", "--strict"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Run(std::string("-c 200,60,40 -t 50,40,255 -o picture.jpg -m mask.jpg photo.jpg ") + options).status,
                  0);
        EXPECT_EQ(Read(Path("picture.jpg")), Save(expected.picture));
        EXPECT_EQ(Read(Path("mask.jpg")), Save(expected.mask));
        ASSERT_EQ(Run(std::string("-f -c 200,60,40 -t 50,40,255 -o picture.jpg photo.jpg ") + options).status, 0);
        EXPECT_EQ(Read(Path("picture.jpg")), Save(filtered.picture));
    }
}

// The weight by hand: 255 (1 - e / (D + 1)) for an excess e <= D, rounded; 0 beyond.
TEST_F(Cli, FeatherWritesTheWeightAsTheMaskAndBlendsThePicture)
{
    const TBitmap32 source = Decoded(photo_);
    for (const char* options : {"", "-p 0,0 -t 20"}) {
        SCOPED_TRACE(options);
        // An empty options string means the typed colour. The other case picks pixel 0,0, and its
        // centre is then read from the decoded photo.
        const CentralColour centre =
            *options ? CentralColour{RedOf32(source.ReadPixel(0, 0)), GreenOf32(source.ReadPixel(0, 0)),
                                     BlueOf32(source.ReadPixel(0, 0))}
                     : CentralColour{200, 60, 40};
        const std::string colour = *options ? options : "-c 200,60,40 -t 50,40,30";
        const Result result = Run(colour + " --feather 20 -o picture.png -m mask.png -s photo.jpg");
        ASSERT_EQ(result.status, 0) << result.err;
        bool grey = false;
        const TBitmap32 mask = ReadPng(Path("mask.png"), grey), picture = ReadPng(Path("picture.png"), grey);
        const Thresholds t = *options ? Thresholds{20, 20, 20} : Thresholds{50, 40, 30};
        std::size_t soft = 0, full = 0;
        for (std::size_t i = 0; i < source.PixelCount(); ++i) {
            const TColor32 c = source.Bits()[i];
            const auto beyond = [](int v, int centre, int threshold) { return std::abs(v - centre) - threshold; };
            // The channel that lies furthest beyond its threshold decides for the whole pixel. The
            // 0 in the list stands for a pixel within all three, which then gets the full weight.
            const int e = std::max({beyond(RedOf32(c), centre.red, t.red), beyond(GreenOf32(c), centre.green, t.green),
                                    beyond(BlueOf32(c), centre.blue, t.blue), 0});
            // The rounding is done in integers: numerator and denominator are doubled and half the
            // denominator is added. For an excess of 5 it is (255 * 16 * 2 + 21) / 42 = 194, for
            // 20 it is 12, and from 21 on the weight is 0.
            const int weight = e > 20 ? 0 : (255 * (21 - e) * 2 + 21) / 42;
            ASSERT_EQ(mask.Bits()[i], MakeGrey32(weight, 255)) << i;
            ASSERT_EQ(picture.Bits()[i], Blend(c, weight)) << i;
            soft += weight > 0 && weight < 255;
            full += weight == 255;
        }
        EXPECT_GT(soft, 0u);
        // The report counts the full weights as in range and the partial ones apart, so a pixel on
        // the soft edge is not part of the first number.
        EXPECT_NE(result.out.find(std::to_string(full) + " of 3500 pixels in range, " + std::to_string(soft) +
                                  " on the soft edge"),
                  std::string::npos)
            << result.out;
    }
}

TEST_F(Cli, HueRangesKeepByHueAndSaturationAndPickAHue)
{
    // Hues 0, 30 and 120 at full saturation, hue 0 at 15 % (200, 170, 170), and a grey.
    Write(
        "squares.jpg",
        EncodeJpeg(Squares({Rgb(220, 0, 0), Rgb(220, 110, 0), Rgb(0, 220, 0), Rgb(200, 170, 170), Rgb(128, 128, 128)}),
                   {.quality = 100}));
    // The pale square has a saturation of (200 - 170) / 200 = 15 %, above the floor of 10 that
    // each run starts with and below 30. The grey stays out even with the floor at 0, because it
    // has no hue to compare. The range 350,45 reaches across 0, from 305 to 35.
    const struct {
        const char* options;
        std::vector<int> kept;  // the middle of each square
    } cases[] = {
        {"--hue 0", {255, 0, 0, 255, 0}},
        {"--hue 0 --min-saturation 30", {255, 0, 0, 0, 0}},
        {"--hue 350,45 --min-saturation 0", {255, 255, 0, 255, 0}},
        {"--hue 120,5", {0, 0, 255, 0, 0}},
        {"--hue 20,5 --feather 20", {73, 194, 0, 73, 0}},  // 15 and 5 degrees beyond: 255 * 6/21, 255 * 16/21
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // The floor of 10 comes first, and a case that gives its own --min-saturation replaces it,
        // since the later value holds.
        const Result result = Run(std::string("--min-saturation 10 ") + c.options + " -m mask.png squares.jpg");
        ASSERT_EQ(result.status, 0) << result.err;
        bool grey = false;
        const TBitmap32 mask = ReadPng(Path("mask.png"), grey);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_NEAR(BlueOf32(mask.ReadPixel(16 * static_cast<int>(i) + 8, 8)), c.kept[i], 2) << i;
    }

    // The picked hue is printed as --hue takes it back, and gives the same mask.
    const Result picked = Run("--hue picked,10 -p 24,8 -s -m picked.png squares.jpg");
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_NE(picked.out.find(", hue 30,10\n"), std::string::npos) << picked.out;
    ASSERT_EQ(Run("--hue 30,10 -m typed.png squares.jpg").status, 0);
    EXPECT_EQ(Read(Path("picked.png")), Read(Path("typed.png")));

    // Point 72,8 lies in the fifth square, the grey one. The failure depends on the photo, hence
    // exit status 1 and no mask.
    const Result grey = Run("--hue picked -p 72,8 -m grey.png squares.jpg");
    EXPECT_EQ(grey.status, 1);
    EXPECT_EQ(grey.err, "selkora-cli: squares.jpg: pixel 72,8 is a grey and has no hue.\n");
    EXPECT_FALSE(fs::exists(Path("grey.png")));

    // A picked hue whose saturation floor leaves its own pixel out fails, naming the point.
    const Result pale = Run("--hue picked,20 --min-saturation 30 -p 56,8 -s -m pale.png squares.jpg");
    EXPECT_EQ(pale.status, 1);
    EXPECT_EQ(pale.err.rfind("selkora-cli: squares.jpg: pixel 56,8 of --pick (colour ", 0), 0u) << pale.err;
    EXPECT_NE(pale.err.find(") is not kept by its own range, hue 0,20.\n"), std::string::npos) << pale.err;
    EXPECT_FALSE(fs::exists(Path("pale.png")));
}

TEST_F(Cli, ExplainSaysWhatExcludesAPixelAndStatsGiveTheColourBack)
{
    Write("squares.jpg", EncodeJpeg(Squares({Rgb(200, 60, 40), Rgb(60, 60, 220)}), {.quality = 100}));
    const TBitmap32 source = Decoded(Path("squares.jpg"));
    const TColor32 red = source.ReadPixel(8, 8), blue = source.ReadPixel(24, 8);
    char hex[8];
    // The top byte of a TColor32 is its alpha and is masked off. The buffer holds the hash sign,
    // six digits and the closing zero.
    std::snprintf(hex, sizeof hex, "#%06x", blue & 0xFFFFFFu);

    // The blue square against the red one: only blue and red are too far.
    const Result result = Run("-p 8,8 -t 40 --explain 24,8 -s squares.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string expected_header = "squares.jpg: pixel 24,8: colour " + std::to_string(RedOf32(blue)) + "," +
                                        std::to_string(GreenOf32(blue)) + "," + std::to_string(BlueOf32(blue)) + " (" +
                                        hex + ")\n";
    EXPECT_NE(result.out.find(expected_header), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  green " + std::to_string(GreenOf32(blue)) + ": distance " +
                              std::to_string(std::abs(GreenOf32(blue) - GreenOf32(red))) + " from " +
                              std::to_string(GreenOf32(red)) + ", threshold 40: within\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  out of range, excluded by red and blue\n  output weight 0 of 255\n"),
              std::string::npos)
        << result.out;
    const std::string picked =
        std::to_string(RedOf32(red)) + "," + std::to_string(GreenOf32(red)) + "," + std::to_string(BlueOf32(red));
    EXPECT_NE(result.out.find(", colour " + picked + "\n"), std::string::npos) << result.out;

    // The colour printed goes back into --colour; #rrggbb says the same.
    char red_hex[8];
    std::snprintf(red_hex, sizeof red_hex, "#%06x", red & 0xFFFFFFu);
    // The same colour reaches the tool as a picked pixel, as three numbers from the report and as
    // hexadecimal digits. The three masks must be equal byte for byte.
    ASSERT_EQ(Run("-p 8,8 -t 40 -m picked.png squares.jpg").status, 0);
    ASSERT_EQ(Run("-c " + picked + " -t 40 -m typed.png squares.jpg").status, 0);
    ASSERT_EQ(Run(std::string("-c '") + red_hex + "' -t 40 -m hex.png squares.jpg").status, 0);
    EXPECT_EQ(Read(Path("picked.png")), Read(Path("typed.png")));
    EXPECT_EQ(Read(Path("picked.png")), Read(Path("hex.png")));

    // With a feather, the weight explained is the one written.
    const Result soft = Run("-c " + picked + " -t 0 --feather 255 --explain 8,15 -m soft.png squares.jpg");
    ASSERT_EQ(soft.status, 0) << soft.err;
    bool grey = false;
    const int written = BlueOf32(ReadPng(Path("soft.png"), grey).ReadPixel(8, 15));
    EXPECT_NE(soft.out.find("  output weight " + std::to_string(written) + " of 255\n"), std::string::npos) << soft.out;

    // A red pixel against a hue range round 240: the hue is the reason given, and the saturation
    // is reported all the same.
    const Result hue = Run("--hue 240,10 --explain 8,8 -s squares.jpg");
    EXPECT_NE(hue.out.find(" beyond\n  saturation "), std::string::npos) << hue.out;
    EXPECT_NE(hue.out.find("  out of range, excluded by hue\n"), std::string::npos) << hue.out;

    // Several points, each said in the order given, band by band and on whole images alike.
    for (const char* options : {"", "-f"}) {
        SCOPED_TRACE(options);
        const Result several =
            Run(std::string("-c 200,60,40 --explain 24,8 --explain 8,8 --explain 24,8 squares.jpg ") + options);
        ASSERT_EQ(several.status, 0) << several.err;
        std::vector<std::string> points;
        // The searched text is 19 characters long, so the coordinates start at that distance and
        // end at the next colon. A point given twice must be reported twice.
        for (std::size_t at = several.out.find("squares.jpg: pixel "); at != std::string::npos;
             at = several.out.find("squares.jpg: pixel ", at + 1))
            points.push_back(several.out.substr(at + 19, several.out.find(':', at + 19) - at - 19));
        EXPECT_EQ(points, (std::vector<std::string>{"24,8", "8,8", "24,8"})) << several.out;
    }

    // The first point is good and the second lies one column beyond the image. The job has to fail
    // as a whole, without the picture.
    const Result outside = Run("-c 0,0,0 --explain 1,1 --explain 32,0 -o out.jpg squares.jpg");
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "selkora-cli: squares.jpg: pixel 32,0 lies outside the 32x16 image.\n");
    EXPECT_FALSE(fs::exists(Path("out.jpg")));
}

namespace {

// Red, green, blue and white quarters of a 32 x 16 image, top left to bottom right.
const TColor32 quarters[] = {Rgb(230, 20, 20), Rgb(20, 230, 20), Rgb(20, 20, 230), Rgb(240, 240, 240)};

TBitmap32 Quarters()
{
    // Each quarter is 16 x 8 pixels, and its index is twice the row of quarters plus the column:
    // pixel 20,10 gives 1 * 2 + 1 = 3, white.
    TBitmap32 bmp;
    bmp.SetSize(32, 16);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 32; ++x) bmp.WritePixel(x, y, quarters[(y / 8) * 2 + x / 16]);
    return bmp;
}

// Which quarter's colour a decoded pixel is nearest to.
int QuarterOf(TColor32 c)
{
    // The sum of the three channel differences is enough here, since the four colours lie far
    // apart and JPEG coding shifts a level only slightly. The start value is above the largest
    // possible sum, 765.
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        const int d = std::abs(RedOf32(c) - RedOf32(quarters[i])) + std::abs(GreenOf32(c) - GreenOf32(quarters[i])) +
                      std::abs(BlueOf32(c) - BlueOf32(quarters[i]));
        if (d < best_distance) best = i, best_distance = d;
    }
    return best;
}

}  // namespace

TEST_F(Cli, AutoOrientTurnsThePixelsForEachExifOrientation)
{
    enum { red, green, blue, white };
    // Two corners and the width tell the eight orientations apart. For example, 6 is shown turned
    // a quarter clockwise: the stored lower left, blue, comes to the top left, and the stored top
    // left, red, to the top right. The names follow the order of the array of quarters.
    const struct {
        int orientation;
        std::int32_t width;
        int top_left, top_right;
    } cases[] = {{1, 32, red, green}, {2, 32, green, red}, {3, 32, white, blue},  {4, 32, blue, white},
                 {5, 16, red, blue},  {6, 16, blue, red},  {7, 16, white, green}, {8, 16, green, white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        Write("turned.jpg", WithMarkers(EncodeJpeg(Quarters(), {.quality = 100}),
                                        {{0xE1, ExifBlock(c.orientation, c.orientation % 2 == 0)}}));
        // Thresholds of 255 keep every pixel, so the picture is the photo itself and its colours
        // can be recognised. The second set, with -f, goes through the clean-up, which needs the
        // whole mask.
        for (const char* options : {"-c 0,0,0 -t 255", "-f -c 0,0,0 -t 255"}) {
            const Result result =
                Run(std::string("--auto-orient -o upright.png -m mask.png ") + options + " turned.jpg");
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            bool grey = false;
            const TBitmap32 upright = ReadPng(Path("upright.png"), grey);
            ASSERT_EQ(upright.Width(), c.width);
            // The sides are 32 and 16 in either order, so the height is 48 less the width.
            ASSERT_EQ(upright.Height(), 48 - c.width);
            EXPECT_EQ(QuarterOf(upright.ReadPixel(0, 0)), c.top_left);
            EXPECT_EQ(QuarterOf(upright.ReadPixel(c.width - 1, 0)), c.top_right);
            EXPECT_EQ(ReadPng(Path("mask.png"), grey).Width(), c.width);
        }
    }

    // A photo tall enough for two decoders to share its rows: every pixel where the turn puts it.
    const std::vector<std::uint8_t> tall = EncodeJpeg(Pattern(40, 150), {.quality = 95});
    const TBitmap32 stored = Decoded(Write("stored.jpg", tall));
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        Write("tall.jpg", WithMarkers(tall, {{0xE1, ExifBlock(orientation)}}));
        ASSERT_EQ(Run("--auto-orient -c 0,0,0 -t 255 -o upright.png tall.jpg").status, 0);
        TBitmap32 expected;
        // Orientations 5 to 8 swap the sides. The expected image is made by the engine's
        // PlaceUpright from the photo as stored, all 150 rows in one call, where the tool may turn
        // them in parts.
        expected.SetSize(orientation < 5 ? 40 : 150, orientation < 5 ? 150 : 40);
        PlaceUpright(stored.Bits(), 0, 150, 40, 150, orientation, expected);
        bool grey = false;
        EXPECT_TRUE(Same(ReadPng(Path("upright.png"), grey), expected));
    }

    // Without --auto-orient the orientation is left to the viewer.
    ASSERT_EQ(Run("-t 255 -o stored.png turned.jpg").status, 0);
    bool grey = false;
    EXPECT_EQ(ReadPng(Path("stored.png"), grey).Width(), 32);

    // A damaged EXIF block: a warning and the pixels as stored, or with --strict a failure.
    std::vector<std::uint8_t> damaged = ExifBlock(6);
    // Byte 6 follows "Exif\0\0" and is the first letter of the byte order. Without it no number in
    // the block can be read.
    damaged[6] = 'X';
    Write("damaged.jpg", WithMarkers(EncodeJpeg(Quarters()), {{0xE1, damaged}}));
    const Result warned = Run("--auto-orient -c 0,0,0 -t 255 -o warned.png damaged.jpg");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err,
              "selkora-cli: damaged.jpg: warning: the EXIF data cannot be read; the orientation is left as stored\n");
    EXPECT_EQ(ReadPng(Path("warned.png"), grey).Width(), 32);
    // With --strict the same words come as the failure, without "warning:" and with a full stop,
    // and no output is left.
    const Result strict = Run("--auto-orient -c 0,0,0 --strict -o strict.png damaged.jpg");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err,
              "selkora-cli: damaged.jpg: the EXIF data cannot be read; the orientation is left as stored.\n");
    EXPECT_FALSE(fs::exists(Path("strict.png")));
}

// A photo that viewers show turned, written as stored: said once for the INPUT, unless the
// pixels are turned or the orientation kept.
TEST_F(Cli, APhotoThatViewersShowTurnedIsSaid)
{
    // The whole sentence in one place, with the orientation and the turn filled in. The warning
    // and the --strict failure differ only in what stands round it.
    const auto told = [](int orientation, const std::string& turn) {
        return "viewers show this photo as its EXIF orientation " + std::to_string(orientation) + " says (" + turn +
               "), but the outputs keep the pixels as stored and carry no EXIF: give --auto-orient to turn them, or "
               "--keep-metadata to keep the orientation in JPEG outputs";
    };
    const struct {
        int orientation;
        const char* turn;
    } photos[] = {{1, ""},
                  {3, "rotated 180 degrees"},
                  {6, "rotated 90 degrees clockwise"},
                  {8, "rotated 90 degrees anticlockwise"}};
    for (const auto& photo : photos) {
        Write("turned.jpg",
              WithMarkers(EncodeJpeg(Quarters()), {{0xE1, ExifBlock(photo.orientation, photo.orientation == 8)}}));
        const struct {
            const char* options;
            bool said;
        } runs[] = {{"", true},
                    {"--filter", true},
                    {"-s --connected -p 1,1", true},
                    {"--auto-orient", false},
                    {"--keep-metadata", false},
                    {"--auto-orient --keep-metadata", false}};
        for (const auto& run : runs) {
            SCOPED_TRACE(std::to_string(photo.orientation) + " " + run.options);
            const Result result = Run(std::string("-c 0,0,0 -o out.jpg ") + run.options + " turned.jpg");
            EXPECT_EQ(result.status, 0);
            // Orientation 1 is shown as stored, so it brings no message with any of the options.
            // The turned ones bring it only where the output would lose the orientation.
            const bool said = run.said && photo.orientation != 1;
            EXPECT_EQ(result.err,
                      said ? "selkora-cli: turned.jpg: warning: " + told(photo.orientation, photo.turn) + "\n" : "");
        }
    }
    const std::string warning =
        "selkora-cli: turned.jpg: warning: " + told(8, "rotated 90 degrees anticlockwise") + "\n";
    // turned.jpg holds the last photo of the loop, orientation 8. The checks from here on rely on
    // that.
    const Result strict = Run("-c 0,0,0 --strict -o strict.jpg turned.jpg");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "selkora-cli: turned.jpg: " + told(8, "rotated 90 degrees anticlockwise") + ".\n");
    EXPECT_FALSE(fs::exists(Path("strict.jpg")));

    // Points counted as viewers show the 16x32 photo lie outside the 32x16 one as stored.
    const std::string hint =
        " as stored; viewers show the photo as its EXIF orientation 8 says (rotated 90 degrees "
        "anticlockwise), 16x32, where it lies inside: give --auto-orient to count in the photo "
        "as they show it.\n";
    // Seen upright, the photo has columns 0 to 15 and rows 0 to 31. Point 4,20 fits there but lies
    // below the 16 stored rows, and so the hint is given. Point 4,40 lies outside both ways and
    // must get the plain message, since turning the photo would not help.
    const struct {
        const char* options;
        std::string err;
        bool upright_fits;
    } points[] = {
        {"--pick 4,20", "pixel 4,20 lies outside the 32x16 image" + hint, true},
        {"-c 0,0,0 --explain 15,31", "pixel 15,31 lies outside the 32x16 image" + hint, true},
        {"-c 0,0,0 -t 255 --connected --seed 4,20", "seed pixel 4,20 lies outside the 32x16 image" + hint, true},
        {"--sample 0,10,4,20", "the area 0,10,4,20 of --sample reaches beyond the 32x16 image" + hint, true},
        {"--pick 4,40", "pixel 4,40 lies outside the 32x16 image.\n", false},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.options);
        const Result result = Run(std::string("-s ") + point.options + " turned.jpg");
        EXPECT_EQ(result.status, 1);
        // The warning about the orientation comes first and the failure after it, each once.
        EXPECT_EQ(result.err, warning + "selkora-cli: turned.jpg: " + point.err);
        // The advice has to hold: with --auto-orient the same point must then work wherever the
        // hint was given.
        EXPECT_EQ(Run(std::string("--auto-orient -s ") + point.options + " turned.jpg").status,
                  point.upright_fits ? 0 : 1);
    }
}

namespace {

// The APPn segments of a JPEG file up to its first scan, in order: (code, data).
std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> Segments(const std::vector<std::uint8_t>& file)
{
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> found;
    // The walk starts after the two bytes of the start marker and stops at the first scan (0xDA).
    // A segment's length counts its own two bytes but not the marker, so the data runs from at + 4
    // to at + 2 + length, and the next marker stands right there.
    for (std::size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA;) {
        const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (file[at + 1] >= 0xE0 && file[at + 1] <= 0xEF)
            found.emplace_back(file[at + 1],
                               std::vector<std::uint8_t>(file.begin() + at + 4, file.begin() + at + 2 + length));
        at += 2 + length;
    }
    return found;
}

std::vector<std::uint8_t> Text(std::string_view text)
{
    return {text.begin(), text.end()};
}

}  // namespace

TEST_F(Cli, KeepMetadataCopiesExifIccAndXmpAfterTheJfifMarker)
{
    const std::vector<std::uint8_t> exif = ExifBlock(6, true);
    const std::vector<std::uint8_t> icc1 = IccPart(1, 2), icc2 = IccPart(2, 2);
    // The length is given because a zero byte lies inside: 28 characters of namespace, the zero
    // and 12 of packet make 41. Without it the text would end at the zero.
    const std::vector<std::uint8_t> xmp = Text(std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    // The segments of code 0xEC are neither EXIF, ICC nor XMP and must be left out, and the two
    // ICC parts have to stay in their order.
    Write("tagged.jpg", WithMarkers(EncodeJpeg(Quarters()),
                                    {{0xE1, exif}, {0xE2, icc1}, {0xEC, Text("Ducky")}, {0xE2, icc2}, {0xE1, xmp}}));
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> kept = {
        {0xE1, exif}, {0xE2, icc1}, {0xE2, icc2}, {0xE1, xmp}};

    ASSERT_EQ(Run("--keep-metadata -t 255 -o kept.jpg -m mask.jpg tagged.jpg").status, 0);
    for (const char* file : {"kept.jpg", "mask.jpg"}) {
        const auto segments = Segments(Read(Path(file)));
        ASSERT_EQ(segments.size(), 5u) << file;
        EXPECT_EQ(segments[0].first, 0xE0);  // JFIF first
        EXPECT_EQ(std::vector(segments.begin() + 1, segments.end()), kept) << file;
    }
    // Only the markers were added: the image is the one written without them.
    ASSERT_EQ(Run("-t 255 -o bare.jpg tagged.jpg").status, 0);
    const std::vector<std::uint8_t> bare = Read(Path("bare.jpg"));
    // Taking the plain output and putting the four segments into it must give the same bytes. That
    // holds only if the option changes nothing in the coding of the image.
    EXPECT_EQ(Read(Path("kept.jpg")), WithMarkers(bare, kept));

    // Turned upright, every copy of the orientation says 1, and nothing else changed: the EXIF
    // blocks (a second one too) and the XMP packet.
    const auto xmp_oriented = [](char value) {
        // The zero byte is added as a string of its own, since one inside the literal would end
        // it. The parameter is the orientation's digit, so two packets differ in that one
        // character only.
        return Text("http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') +
                    "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"" + value +
                    "\"/>");
    };
    Write("turned.jpg",
          WithMarkers(EncodeJpeg(Quarters()),
                      {{0xE1, exif}, {0xE1, xmp_oriented('6')}, {0xE1, ExifBlock(3)}, {0xE2, icc1}, {0xE2, icc2}}));
    ASSERT_EQ(Run("--keep-metadata --auto-orient -t 255 -o upright.jpg turned.jpg").status, 0);
    // The pixels are already upright, so any orientation left at 6 or 3 would make a viewer turn
    // them again. Even the second EXIF block must be set to 1, and the ICC parts pass unchanged.
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> upright = {
        {0xE1, ExifBlock(1, true)}, {0xE1, xmp_oriented('1')}, {0xE1, ExifBlock(1)}, {0xE2, icc1}, {0xE2, icc2}};
    const auto upright_segments = Segments(Read(Path("upright.jpg")));
    EXPECT_EQ(std::vector(upright_segments.begin() + 1, upright_segments.end()), upright);
    TJPEGImage turned;
    turned.LoadFromFile(Path("upright.jpg"));
    EXPECT_EQ(turned.Width(), 16);  // orientation 6 turned the 32x16 photo

    // The pixels are RGB whatever the INPUT held: a profile for other colours is left out, with
    // a warning (a failure with --strict).
    for (const auto& [space, said] :
         {std::pair("CMYK", "for CMYK colours, not RGB"), std::pair("GRAY", "for grey levels, not RGB"),
          std::pair("Lab ", "not one for RGB colours")}) {
        SCOPED_TRACE(space);
        Write("foreign.jpg", WithMarkers(EncodeJpeg(Quarters()), {{0xE1, exif}, {0xE2, IccPart(1, 1, space)}}));
        const Result dropped = Run("-c 0,0,0 --keep-metadata -o dropped.jpg foreign.jpg");
        ASSERT_EQ(dropped.status, 0);
        EXPECT_EQ(dropped.err,
                  std::string("selkora-cli: foreign.jpg: warning: the ICC profile is ") + said + "; it is left out\n");
        const auto segments = Segments(Read(Path("dropped.jpg")));
        // The JFIF segment and the EXIF block are left. Dropping the profile must not take the
        // other metadata with it.
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_EQ(segments[1].second, exif);
        EXPECT_EQ(Run("--keep-metadata --strict -o strict.jpg foreign.jpg").status, 1);
        EXPECT_FALSE(fs::exists(Path("strict.jpg")));
    }

    // A damaged EXIF block is copied as it is.
    std::vector<std::uint8_t> damaged = exif;
    // 14 bytes are the six of "Exif\0\0" and the eight of the TIFF header, so the directory that
    // the header points to is missing. Copying alone does not need to read it, so no warning is
    // expected, unlike with --auto-orient.
    damaged.resize(14);
    Write("damaged.jpg", WithMarkers(EncodeJpeg(Quarters()), {{0xE1, damaged}}));
    const Result copied = Run("-c 0,0,0 --keep-metadata -o copied.jpg damaged.jpg");
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.err, "");
    EXPECT_EQ(Segments(Read(Path("copied.jpg")))[1].second, damaged);
}

TEST_F(Cli, QualityAndSamplingSetTheJpegOutput)
{
    // The standard luminance table starts with 16, and libjpeg scales it by 200 - 2q per cent from
    // quality 50 up: at 75 it is (16 * 50 + 50) / 100 = 8, at the default of 90 it is 3, at 100 it
    // would be 0 and is raised to 1. Sampling factors of 2,2 mean 420, 2,1 mean 422 and 1,1 mean
    // 444.
    const struct {
        const char* options;
        int luminance_dc, chroma_h, chroma_v;  // first quantization entry (16 scaled), Y sampling
    } cases[] = {{"", 3, 2, 2},
                 {"-q 75", 8, 2, 2},
                 {"--quality 50 --sampling 444", 16, 1, 1},
                 {"--sampling 422", 3, 2, 1},
                 {"--sampling 420 -q 100", 1, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Run(std::string(c.options) + " -o out.jpg photo.jpg").status, 0);
        const std::vector<std::uint8_t> file = Read(Path("out.jpg"));
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        // Reading the header is enough, as the tables and the sampling factors are known before
        // any pixel is decoded. Both belong to the decompressor and have to be read before it is
        // destroyed.
        jpeg_read_header(&info, TRUE);
        EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[0], c.luminance_dc);
        EXPECT_EQ(info.comp_info[0].h_samp_factor, c.chroma_h);
        EXPECT_EQ(info.comp_info[0].v_samp_factor, c.chroma_v);
        jpeg_destroy_decompress(&info);
    }
}

TEST_F(Cli, WarningsAreSaidAndStrictTurnsThemIntoFailures)
{
    std::vector<std::uint8_t> cut = Read(photo_);
    // Two thirds of the file leave the headers whole and end inside the coded image, so the
    // decoder fills in the missing rows and only warns.
    cut.resize(cut.size() * 2 / 3);
    Write("cut.jpg", cut);
    const Result warned = Run("-c 0,0,0 -o out.jpg cut.jpg");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "selkora-cli: cut.jpg: warning: Premature end of JPEG file\n");
    EXPECT_TRUE(fs::exists(Path("out.jpg")));

    // The outputs, the clean-up and a report alone. The end of the data is noticed late, so the
    // files and the report must wait until the input has been read through: with --strict even -s
    // prints nothing.
    for (const char* options : {"-o strict.jpg -m strict.png", "-f -o strict.jpg", "-s"}) {
        SCOPED_TRACE(options);
        const Result strict = Run(std::string("-c 0,0,0 --strict ") + options + " cut.jpg");
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "selkora-cli: cut.jpg: Premature end of JPEG file.\n");
        EXPECT_EQ(strict.out, "");
        EXPECT_FALSE(fs::exists(Path("strict.jpg")));
        EXPECT_FALSE(fs::exists(Path("strict.png")));
    }
}

// The address-space ceiling of a 32-bit process: what holds a whole image fails cleanly and
// writes nothing, refused by the size limit or, above a raised limit, when memory runs out; band
// by band, the same photo goes through.
TEST_F(Cli, APhotoTooLargeForWholeImagesFailsWithOutOfMemoryButGoesThroughBandByBand)
{
    if constexpr (sizeof(void*) > 4) GTEST_SKIP() << "three such images fit in a 64-bit process";
    // The files keep the small photo's data and only state another size in their headers: 20000 x
    // 18000 here, and 65500 x 65500 below. No photo of that size needs to be made or stored.
    Write("large.jpg", WithFrameSize(Read(photo_), too_large_width, too_large_height));
    Write("huge.jpg", WithFrameSize(Read(photo_), 65500, 65500));
    const struct {
        const char* options;
        const char* error;
    } cases[] = {
        {"-f large.jpg", "more than the limit of"},
        {"--connected --seed 5,5 large.jpg", "more than the limit of"},
        // Even at three bytes a pixel, more than 32 bits address.
        {"-f --max-megapixels 5000 huge.jpg", "selkora-cli: huge.jpg: Out of memory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Result result = Run(std::string("-o picture.jpg -m mask.png ") + c.options);
        EXPECT_EQ(result.status, 1);
        // Searched for and not compared whole, because no colour is given here and the warning
        // about the default colour is printed as well.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.path().extension() != ".txt";
        EXPECT_EQ(entries, 3u);  // the photos, nothing written
    }
    // All 360 million pixels are counted: the rows that the data does not hold are filled in by
    // the decoder, and with a threshold of 255 any colour is in range.
    const Result bands = Run("-s -t 255 large.jpg");
    EXPECT_EQ(bands.status, 0) << bands.err;
    EXPECT_EQ(bands.out.rfind("large.jpg: 20000x18000, 360000000 of 360000000 pixels in range", 0), 0u) << bands.out;
}

namespace {

// The outputs of a selection made in-process by the engine, for the tool's to be checked against.
struct EngineOutputs {
    TBitmap32 mask, picture;
};

std::string ColourText(const CentralColour& c)
{
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

EngineOutputs Scanned(const TBitmap32& source, const RangeSelection& selection)
{
    EngineOutputs out;
    // Scan writes through plain pointers, so both images need their size before it is called.
    out.mask.SetSize(source.Width(), source.Height());
    out.picture.SetSize(source.Width(), source.Height());
    SelectionScanner(selection).Scan(source.Bits(), source.PixelCount(), out.mask.Bits(), out.picture.Bits());
    return out;
}

}  // namespace

// Colours with thresholds of their own or -t's, a hue, and an excluded colour: the outputs are
// the engine's, and --stats names every range in the form the options take back.
TEST_F(Cli, SeveralRangesKeptAndExcluded)
{
    const TBitmap32 source = Decoded(photo_);
    // Two colours, one with thresholds of its own and one that takes 30 from -t, a hue range and
    // an excluded colour. The third number of the hue range below, 20, is the saturation floor
    // that holds when none is given.
    const Result result =
        Run("-c 200,60,40/50,40,255 -c 37,208,160 -t 30 --hue 90,20 --exclude 220,70,60/12 "
            "--feather 6 -o picture.png -m mask.png -s photo.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    const RangeSelection selection{
        {ColourBox{{200, 60, 40}, {50, 40, 255}}, ColourBox{{37, 208, 160}, {30, 30, 30}}, HueRange{90, 20, 20}},
        {ColourBox{{220, 70, 60}, {12, 12, 12}}},
        6};
    const EngineOutputs expected = Scanned(source, selection);
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));
    EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), expected.picture));
    // The colour that takes its thresholds from -t is printed without a slash, and three equal
    // thresholds shrink to one number, as in /12. Both forms can be typed back as they are.
    EXPECT_NE(result.out.find(", kept colour 200,60,40/50,40,255; colour 37,208,160; hue 90,20, excluded colour "
                              "220,70,60/12\n"),
              std::string::npos)
        << result.out;

    // Each range keeps something here, and the exclusion takes something out.
    const auto white = [](const TBitmap32& mask) {
        return std::count_if(mask.Bits(), mask.Bits() + mask.PixelCount(), [](TColor32 m) { return m != mask_black; });
    };
    for (std::size_t i = 0; i < selection.kept.size(); ++i)
        EXPECT_GT(white(Scanned(source, {{selection.kept[i]}, {}, 0}).mask), 20) << i;
    EXPECT_GT(white(Scanned(source, {selection.kept, {}, 6}).mask), white(expected.mask));
}

// The perceptual range keeps exactly the pixels within the difference of the plain formula;
// /E gives a colour a limit of its own.
// Without --feather a mask holds two levels, stored in one bit a pixel, its rows padded to a
// whole byte; with it, the weights take 8 bits. Either way readers get the engine's mask back,
// the larger one from several pieces of image data.
TEST_F(Cli, AMaskPngTakesOneBitAPixelUnlessFeathered)
{
    Write("large.jpg", EncodeJpeg(Pattern(1200, 700, 5)));
    // The small photo is written with and without the soft edge, and the large one with it, where
    // the image data comes in several pieces.
    const struct {
        const char* photo;
        int feather;
        int bit_depth;
    } cases[] = {{"photo.jpg", 0, 1}, {"photo.jpg", 6, 8}, {"large.jpg", 6, 8}};
    for (const auto& c : cases) {
        const std::string options = "-c 200,60,40 -t 60 --feather " + std::to_string(c.feather) + " " + c.photo;
        SCOPED_TRACE(options);
        const Result result = Run("-m mask.png " + options);
        ASSERT_EQ(result.status, 0) << result.err;
        const TBitmap32 expected =
            Scanned(Decoded(Path(c.photo)), {{ColourBox{{200, 60, 40}, {60, 60, 60}}}, {}, c.feather}).mask;
        bool grey = false;
        EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected));
        EXPECT_EQ(DepthAndColourType(Path("mask.png")), std::pair(c.bit_depth, 0));
        const std::size_t width = static_cast<std::size_t>(expected.Width());
        // A photo 70 pixels wide needs (70 + 7) / 8 = 9 bytes a row at one bit a pixel. With the
        // filter byte and 50 rows that makes 500 bytes.
        const std::size_t row_bytes = c.bit_depth == 1 ? (width + 7) / 8 : width;
        EXPECT_TRUE(WholePng(Path("mask.png"), static_cast<std::size_t>(expected.Height()) * (1 + row_bytes)));
        // Both levels, and the weights between them only where feathered.
        const TColor32* const mask = expected.Bits();
        const auto soft = std::count_if(mask, mask + expected.PixelCount(),
                                        [](TColor32 m) { return m != mask_white && m != mask_black; });
        // The expected masks are checked as well: if the feather gave no weight between the two
        // levels, the case with 8 bits would prove little.
        EXPECT_EQ(soft > 0, c.feather > 0);
        EXPECT_GT(std::count(mask, mask + expected.PixelCount(), mask_white), 0);
        EXPECT_GT(std::count(mask, mask + expected.PixelCount(), mask_black), 0);
    }
}

TEST_F(Cli, DeltaEKeepsThePixelsWithinTheDifference)
{
    const TBitmap32 source = Decoded(photo_);
    const Result result = Run("-c 200,60,40 -c 30,200,90/4.5 --delta-e 12 -m mask.png -s photo.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    bool grey = false;
    const TBitmap32 mask = ReadPng(Path("mask.png"), grey);
    // The differences are measured from the typed colours, not from pixels of the photo. A pixel
    // is kept if either colour is near enough, each by its own limit: 12 from --delta-e for the
    // first, 4.5 for the second.
    const LabColour red = LabOf(Rgb(200, 60, 40)), green = LabOf(Rgb(30, 200, 90));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < source.PixelCount(); ++i) {
        const LabColour lab = LabOf(source.Bits()[i]);
        const bool in = DeltaE2000(red, lab) <= 12 || DeltaE2000(green, lab) <= 4.5;
        ASSERT_EQ(mask.Bits()[i], in ? mask_white : mask_black) << i;
        kept += in;
    }
    EXPECT_GT(kept, 50u);
    EXPECT_NE(result.out.find(", kept colour 200,60,40; colour 30,200,90/4.5\n"), std::string::npos) << result.out;
}

// A point in per cent is the pixel nearest that share of the photo's size, 100 % the last one;
// a sample's corners in per cent are edges between pixels, 100 % after the last.
TEST_F(Cli, PointsInPerCentAreThePixelsNearestTheirShare)
{
    // A point's share is taken of the last index: 50 % of 69 is 34.5 and gives column 35, and 10 %
    // gives 7. A sample's corners are shares of the size: 50 % of 70 is 35, and 100 % is 70, one
    // past the last column.
    const struct {
        const char* shares;
        const char* pixels;
    } cases[] = {
        {"--pick 50%,50%", "--pick 35,25"},  // 34.5 and 24.5, rounded away from 0
        {"--pick 100%,0%", "--pick 69,0"},
        {"--pick 10%,7,2", "--pick 7,7,2"},
        {"--sample 0%,0%,50%,100%", "--sample 0,0,35,50"},
        {"--sample 10,10%,100%,20", "--sample 10,5,70,20"},
        {"-c 0,0,0/255 --connected --seed 99.9%,100%", "-c 0,0,0/255 --connected --seed 69,49"},
        {"-c 0,0,0 --explain 100%,100% --explain 0%,0.5%", "-c 0,0,0 --explain 69,49 --explain 0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shares);
        const Result shares = Run(std::string(c.shares) + " -s -m shares.png photo.jpg");
        const Result pixels = Run(std::string(c.pixels) + " -s -m pixels.png photo.jpg");
        ASSERT_EQ(shares.status, 0) << shares.err;
        // The reports must agree as well, which shows that the shares are printed as the pixels
        // they became.
        EXPECT_EQ(shares.out, pixels.out);
        EXPECT_EQ(Read(Path("shares.png")), Read(Path("pixels.png")));
    }

    // The first three are wrong in themselves and end with 2. The last is well formed, and only
    // the photo's width shows that 10 % is 7 on both sides, which leaves an area without columns:
    // exit status 1.
    const struct {
        const char* arguments;
        int status;
        const char* err;
    } refused[] = {
        {"--pick 101%,0 -s photo.jpg", 2, "--pick: per cent 101 is outside 0..100"},
        {"--pick 5,5,10% -s photo.jpg", 2, "--pick: '10%' is not a whole number"},
        {"--seed 5%,x% --connected -p 1,1 -s photo.jpg", 2, "--seed: per cent 'x' is not a number"},
        {"--sample 10%,0,10%,5 -s photo.jpg", 1,
         "photo.jpg: the area 7,0,7,5 of --sample holds no pixel of the 70x50 image."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        // Only the first line is compared, because a usage error adds the hint about --help and a
        // failure does not.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), std::string("selkora-cli: ") + c.err);
    }
}

// --pick X,Y,R takes each channel's median of the square round the pixel; --sample takes the
// median of the area and thresholds that leave 2 % out on each side, which --stats prints so
// that --colour gives the same mask back; with --delta-e the same in L*a*b*.
TEST_F(Cli, PicksAndSamplesTakeTheMedianOfTheirArea)
{
    const TBitmap32 source = Decoded(photo_);
    std::vector<TColor32> square;
    // A radius of 3 round 2,3 covers columns -1 to 5 and rows 0 to 6. Column -1 does not exist and
    // is left out, so the median is taken over 6 x 7 = 42 pixels.
    for (int y = 0; y <= 6; ++y)
        for (int x = 0; x <= 5; ++x) square.push_back(source.ReadPixel(x, y));  // round 2,3 by 3, clipped at 0
    const Result picked = Run("--pick 2,3,3 -s photo.jpg");
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_NE(picked.out.find(", colour " + ColourText(MedianColour(square)) + "\n"), std::string::npos) << picked.out;

    // The rows down to the area are held as they come and the outputs made from them on, in
    // one reading of a file or a pipe: every output is that of the colour typed.
    for (const std::string area : {"10,5,40,25", "20,30,60,50"})
        for (const std::string delta_e : {"", " --delta-e 5"}) {
            SCOPED_TRACE(area + delta_e);
            const Result sampled =
                Run("--sample " + area + delta_e + " -s -m sampled.png -o sampled.jpg --preview look.png photo.jpg");
            ASSERT_EQ(sampled.status, 0) << sampled.err;
            // The colour with its limits runs from behind the searched text, 9 characters long, to
            // just before the closing newline. The slash that is checked for shows that the limits
            // are printed too.
            const std::size_t at = sampled.out.find(", colour ");
            ASSERT_NE(at, std::string::npos) << sampled.out;
            const std::string colour = sampled.out.substr(at + 9, sampled.out.size() - at - 10);
            ASSERT_NE(colour.find('/'), std::string::npos) << sampled.out;
            // Typed back as -c, the printed text must give the same mask, picture and preview.
            // This catches a limit that is rounded in the report but used exactly in the
            // selection.
            ASSERT_EQ(
                Run("-c " + colour + delta_e + " -m typed.png -o typed.jpg --preview typed-look.png photo.jpg").status,
                0);
            EXPECT_EQ(Read(Path("sampled.png")), Read(Path("typed.png")));
            EXPECT_EQ(Read(Path("sampled.jpg")), Read(Path("typed.jpg")));
            EXPECT_EQ(Read(Path("look.png")), Read(Path("typed-look.png")));
            // The same area again from a pipe, which can be read only once, so the rows above the
            // area's lower edge have to be kept until its colour is known.
            const Result piped = Run("--sample " + area + delta_e + " -o - -", {"cat photo.jpg", ""});
            ASSERT_EQ(piped.status, 0) << piped.err;
            EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), Read(Path("typed.jpg")));
        }

    // A limit typed on the command line holds over the area's own spread.
    const std::string median = ColourText(MedianColour([&] {
        // The second corner is not part of the area: columns 10 to 39 and rows 5 to 24, 600
        // pixels.
        std::vector<TColor32> area;
        for (int y = 5; y < 25; ++y)
            for (int x = 10; x < 40; ++x) area.push_back(source.ReadPixel(x, y));
        return area;
    }()));
    // -t replaces the thresholds that the area would give but not its median. Three equal values
    // are printed as the single 7.
    const Result typed = Run("--sample 10,5,40,25 -t 7 -s photo.jpg");
    EXPECT_NE(typed.out.find(", colour " + median + "/7\n"), std::string::npos) << typed.out;
    const Result limit = Run("--sample 10,5,40,25 --delta-e 10 -s photo.jpg");
    EXPECT_NE(limit.out.find("/10\n"), std::string::npos) << limit.out;

    // Column 71 goes one past the right edge at 70, which would itself still be allowed. The area
    // is refused and not clipped, unlike the square round a picked pixel.
    const Result outside = Run("--sample 60,40,71,50 -s photo.jpg");
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err,
              "selkora-cli: photo.jpg: the area 60,40,71,50 of --sample reaches beyond the 70x50 image.\n");
}

// A tall bar and two squares of one colour: only the bar, which a seed lies in, is kept; a
// feather's soft edge grows only round it. The outputs are the engine's regions. The photo is
// tall enough for the first look to be cut in two parts, which the bar crosses. With a seed at
// the bar's top its rows are made as the first look goes; with one at its foot the bar's rows
// wait longer than the bands the tool holds: the rest of the first look is then cut in two
// parts, and the rows not held come from a second decode.
TEST_F(Cli, ConnectedKeepsOnlyTheRegionsOfTheSeeds)
{
    TBitmap32 image;
    image.SetSize(48, 400);
    for (std::int32_t y = 0; y < 400; ++y)
        for (std::int32_t x = 0; x < 48; ++x) {
            // The bar covers columns 4 to 15 and rows 4 to 379. The two squares share its colour
            // and nearly its rows at the top, but 12 columns of blue lie between, so only a
            // connection can tell them apart.
            const bool shape = (x >= 4 && x < 16 && y >= 4 && y < 380) || (x >= 28 && x < 44 && y >= 12 && y < 28) ||
                               (x >= 28 && x < 44 && y >= 60 && y < 76);
            image.WritePixel(x, y, shape ? Rgb(200, 40, 40) : Rgb(40, 40, 200));
        }
    Write("two.jpg", EncodeJpeg(image, {.quality = 100}));
    const TBitmap32 source = Decoded(Path("two.jpg"));
    for (const char* options :
         {"-c 200,40,40 --connected --seed 8,8", "-c 200,40,40 --connected --seed 8,378", "--pick 8,8 --connected",
          "-c 200,40,40 --connected --seed 8,8 --feather 30", "-c 200,40,40 --connected --seed 8,8 --filter"}) {
        SCOPED_TRACE(options);
        // The seed is read back from the option text. Only 8,378, two rows above the bar's end,
        // differs from the default.
        const PixelPoint seed{8, std::string(options).find("8,378") != std::string::npos ? 378 : 8};
        const Result result = Run(std::string(options) + " -o picture.png -m mask.png two.jpg");
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string text(options);
        const TColor32 c = source.ReadPixel(8, 8);
        // With --pick the same point gives both the colour and the seed, so the centre comes from
        // the decoded pixel. No -t is given in any case, and the 40 in the range below is the
        // threshold expected then.
        const CentralColour centre = text.find("--pick") != std::string::npos
                                         ? CentralColour{RedOf32(c), GreenOf32(c), BlueOf32(c)}
                                         : CentralColour{200, 40, 40};
        const int feather = text.find("--feather") != std::string::npos ? 30 : 0;
        KeptRegions regions(source.Width(), source.Height(), {{ColourBox{centre, {40, 40, 40}}}, {}, feather});
        // The steps build on each other: the rows are added, the regions settled with or without
        // the clean-up, those without a seed dropped, and only then are the outputs made. A new
        // option that changes the mask has to find its place in this order.
        regions.AddRows(0, source.Height(), source.Bits());
        regions.Settle(text.find("--filter") != std::string::npos);
        regions.KeepSeeded({seed});
        TBitmap32 mask, picture;
        mask.SetSize(source.Width(), source.Height());
        picture.SetSize(source.Width(), source.Height());
        regions.MakeRows(0, source.Height(), source.Bits(), mask.Bits(), picture.Bits());
        bool grey = false;
        EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), mask));
        EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), picture));
        // Fixed points beside the comparison with the engine, so that a mistake made alike by both
        // would still show: two on the bar and one in each square.
        EXPECT_EQ(mask.ReadPixel(8, 8), mask_white);
        EXPECT_EQ(mask.ReadPixel(8, 75), mask_white);
        EXPECT_EQ(mask.ReadPixel(35, 20), mask_black);  // the other squares
        EXPECT_EQ(mask.ReadPixel(35, 70), mask_black);
    }

    for (const char* seed : {"8,8", "8,378"}) {
        // Both points are in range. The first lies in the upper square and loses its weight for
        // want of a seed, the second lies on the bar. The answer must be the same with the seed at
        // either end.
        const Result explained =
            Run(std::string("-c 200,40,40 --connected --seed ") + seed + " --explain 35,20 --explain 8,40 two.jpg");
        ASSERT_EQ(explained.status, 0) << explained.err;
        EXPECT_NE(explained.out.find(
                      "  in range\n  its region holds no seed\n  output weight 0 of 255 (set by --connected)\n"),
                  std::string::npos)
            << explained.out;
        EXPECT_NE(explained.out.find("  in range\n  its region holds a seed\n"), std::string::npos) << explained.out;
    }

    // The message offers the nearest kept pixel as a better seed. The bar is drawn up to column 15
    // and row 379, but its outermost pixels are mixed with the blue ground and miss the range,
    // hence 14 and 378.
    const struct {
        const char* options;
        const char* error;
    } failures[] = {
        // Each says where the nearest kept pixel lies (the bar's edge, blurred by the JPEG).
        {"--connected --seed 20,25",
         "seed 20,25 lies on a pixel that the ranges do not keep; the nearest kept pixel is 14,25"},
        {"-f --connected --seed 20,25",
         "seed 20,25 lies on a pixel that the ranges do not keep; the nearest kept pixel is 14,25"},
        // Found once most rows are written, or in the lower part of the rest of the first look.
        {"--connected --seed 8,8 --seed 20,390",
         "seed 20,390 lies on a pixel that the ranges do not keep; the nearest kept pixel is 14,378"},
        {"--connected --seed 8,378 --seed 20,390",
         "seed 20,390 lies on a pixel that the ranges do not keep; the nearest kept pixel is 14,378"},
        {"--connected --seed 48,0", "seed pixel 48,0 lies outside the 48x400 image"},
    };
    for (const auto& f : failures) {
        const Result result = Run(std::string("-c 200,40,40 ") + f.options + " -o out.png two.jpg");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("selkora-cli: two.jpg: ") + f.error + ".\n");
        // This holds even for a seed that is found to be wrong when most of the picture has been
        // made.
        EXPECT_FALSE(fs::exists(Path("out.png")));
    }
}

// The picture on the left and the photo on the right, each a sixth of the size here, with the
// kept region's edge drawn on both; with -d, one preview per INPUT.
TEST_F(Cli, PreviewsShowThePictureAndThePhotoSideBySide)
{
    Write("wide.jpg", EncodeJpeg(Pattern(3000, 40), {.quality = 95}));
    const Result result = Run("-c 200,200,100 -t 60 --preview preview.png -o picture.png wide.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    bool grey = false;
    const TBitmap32 preview = ReadPng(Path("preview.png"), grey), picture = ReadPng(Path("picture.png"), grey);
    ASSERT_EQ(preview.Width(), 2 * 1000);
    // The photo is 3000 wide and each half of the preview 1000, so blocks of 3 x 3 pixels become
    // one. The 40 rows give 13.3, rounded up to 14.
    ASSERT_EQ(preview.Height(), 14);
    const TBitmap32 source = Decoded(Path("wide.jpg"));
    // The outline is black, white or a hue at full strength (see the preview's own tests).
    const auto outline = [](TColor32 c) {
        const int low = std::min({RedOf32(c), GreenOf32(c), BlueOf32(c)});
        const int high = std::max({RedOf32(c), GreenOf32(c), BlueOf32(c)});
        return (low == 0 && high == 255) || c == 0xFFFFFFFFu || c == 0xFF000000u;
    };
    int outlined = 0;
    for (std::int32_t x = 0; x < 1000; ++x) {
        const TColor32 left = preview.ReadPixel(x, 7), right = preview.ReadPixel(1000 + x, 7);
        // The outline is drawn alike on both halves, so a column counts as outline only if the two
        // sides are equal and the colour is one that the outline can have. Such columns do not
        // show the image and are not compared.
        if (left == right && outline(left)) {
            ++outlined;
            continue;
        }
        // The mean of the block's rows a quarter and three quarters down (21 and 23 of 21..23).
        const auto mean = [&](const TBitmap32& image) {
            int sum = 0;
            for (const std::int32_t y : {21, 23})
                for (std::int32_t dx = 0; dx < 3; ++dx) sum += GreenOf32(image.ReadPixel(3 * x + dx, y));
            return sum / 6.0;
        };
        // The left half must be the mean of the picture and the right half that of the photo.
        // Rounding to a whole level can move a value by 0.5, and the rest of the 0.51 is room for
        // the arithmetic.
        EXPECT_NEAR(GreenOf32(left), mean(picture), 0.51) << x;
        EXPECT_NEAR(GreenOf32(right), mean(source), 0.51) << x;
    }
    EXPECT_GT(outlined, 0);

    Write("second.jpg", EncodeJpeg(Pattern(20, 30, 9)));
    ASSERT_EQ(Run("-d out --previews photo.jpg second.jpg").status, 0);
    EXPECT_TRUE(fs::exists(Path("out/photo.preview.jpg")));
    EXPECT_TRUE(fs::exists(Path("out/second.preview.jpg")));
    EXPECT_TRUE(fs::exists(Path("out/second.jpg")));
}

namespace {

// A made-up photo of an object lit from the left into deep shadow, with a highlight, a touching
// object of a near hue on its right and one of its own colour apart, on a grey textured ground;
// and which pixels are the object.
struct ObjectScene {
    TBitmap32 image;
    std::vector<bool> object;
};

ObjectScene SceneOf(TColor32 lit, TColor32 shadow, TColor32 neighbour)
{
    const std::int32_t width = 240, height = 160;
    ObjectScene scene;
    scene.image.SetSize(width, height);
    scene.object.assign(std::size_t(width) * height, false);
    // A small hash of the position in place of a random generator, so each pixel gets the same
    // value on every run and in any drawing order. The result is between -4 and 4. The arithmetic
    // is unsigned so that it may wrap.
    const auto noise = [](std::int32_t x, std::int32_t y, int salt) {
        std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(salt) * 83492791u;
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        return int((h ^ (h >> 15)) % 9) - 4;
    };
    const auto mix = [](TColor32 a, TColor32 b, double t) {
        const auto channel = [&](int x, int y) { return int(std::lround(x + (y - x) * t)); };
        return Rgb(channel(RedOf32(a), RedOf32(b)), channel(GreenOf32(a), GreenOf32(b)),
                   channel(BlueOf32(a), BlueOf32(b)));
    };
    // The salts 1, 2 and 3 give each channel its own noise. One noise for all three would change
    // only the brightness and leave the hue nearly clean.
    const auto jitter = [&](TColor32 c, std::int32_t x, std::int32_t y) {
        const auto clip = [](int v) { return std::clamp(v, 0, 255); };
        return Rgb(clip(RedOf32(c) + noise(x, y, 1)), clip(GreenOf32(c) + noise(x, y, 2)),
                   clip(BlueOf32(c) + noise(x, y, 3)));
    };
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // An ellipse round 100,80 that reaches 60 columns and 45 rows from its middle. The
            // neighbour starts at column 155, inside the reach of 160, so the two touch; where
            // they overlap the object is painted last and wins.
            const double ex = (x - 100) / 60.0, ey = (y - 80) / 45.0;
            const bool object = ex * ex + ey * ey <= 1;
            const bool near_hue = x >= 155 && x < 215 && y >= 40 && y < 120;
            const bool apart = (x - 215) * (x - 215) + (y - 18) * (y - 18) <= 14 * 14;
            // Dividing the position by 3 makes tiles of 3 x 3 pixels, with levels from 86 to 134:
            // a texture coarser than the noise of single pixels.
            const int ground = 110 + 6 * noise(x / 3, y / 3, 4);
            TColor32 c = Rgb(ground, ground, ground);
            if (near_hue) c = neighbour;
            if (apart) c = lit;
            if (object) {
                // The light falls off from column 60 to 150: at column 105 the colour is halfway
                // between lit and shadow. The highlight has a radius of 5 and fades from full
                // strength in its middle to 1 - 25 / 40 = 0.375 at its rim.
                c = mix(lit, shadow, std::clamp((x - 60) / 90.0, 0.0, 1.0));
                const int hx = x - 75, hy = y - 62;
                if (hx * hx + hy * hy <= 25) c = mix(c, Rgb(250, 244, 238), 1 - (hx * hx + hy * hy) / 40.0);
            }
            scene.image.WritePixel(x, y, jitter(c, x, y));
            scene.object[std::size_t(y) * width + std::size_t(x)] = object;
        }
    return scene;
}

// Red shapes on blue, every 80 rows: a disc with a square 4 pixels beside it, lines one and two
// pixels wide, a square at the border and a speck.
TBitmap32 EdgeShapes(std::int32_t height, std::int32_t width = 96)
{
    TBitmap32 image;
    image.SetSize(width, height);
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t column = 0; column < width; ++column) {
            // The pattern repeats every 96 columns and 80 rows, so larger photos hold the same
            // shapes many times, some of them across the borders of the bands they are made in.
            const std::int32_t x = column % 96, y = row % 80;
            const bool shape = (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 144 ||
                               (x >= 40 && x < 52 && y >= 18 && y < 30) || (x == 70 && y >= 5 && y < 60) ||
                               (y >= 70 && y < 72 && x >= 5 && x < 90) || (x >= 85 && y < 12) ||
                               (x >= 60 && x < 62 && y >= 50 && y < 52);
            image.WritePixel(column, row, shape ? Rgb(200, 40, 40) : Rgb(40, 40 + (x * 7 + y * 3) % 30, 200));
        }
    return image;
}

MaskBits HardOf(const TBitmap32& mask)
{
    MaskBits hard(mask.Width(), mask.Height());
    // Only full white counts. Partial weights become black, which matters if a feathered mask is
    // passed in.
    for (std::int32_t y = 0; y < mask.Height(); ++y)
        for (std::int32_t x = 0; x < mask.Width(); ++x) hard.SetWhite(x, y, mask.ReadPixel(x, y) == mask_white);
    return hard;
}

// The steps that the tool is asked for, done by the engine on the whole hard mask.
struct EdgeCase {
    const char* options;
    int grow = 0, shrink = 0, soften = 0, refine = 0;
};

EngineOutputs EdgeOutputs(const TBitmap32& source, MaskBits hard, const EdgeCase& c)
{
    const std::int32_t width = source.Width(), height = source.Height();
    // The function refers to the variable and not to the mask it holds now. After the move below,
    // the same rows therefore give the grown or shrunk mask, and the soft edge is made from that
    // one.
    const MaskRowSource rows = [&](std::int32_t y) { return hard.Row(y); };
    if (c.grow || c.shrink) {
        // The result goes into a mask of its own because each new row is worked out from rows of
        // the old one on both sides of it. Writing in place would feed moved pixels back in.
        MaskBits moved(width, height);
        DistanceMorph(width, height, c.grow ? DistanceMorph::Direction::grow : DistanceMorph::Direction::shrink,
                      std::max(c.grow, c.shrink))
            .MakeRows(0, height, rows, moved.Row(0));
        hard = std::move(moved);
    }
    std::vector<std::uint8_t> weights(source.PixelCount());
    if (c.soften) {
        Soften(width, height, c.soften).MakeRows(0, height, rows, weights.data());
    } else if (c.refine) {
        const PhotoRowSource photo = [&](std::int32_t y) {
            return source.Bits() + static_cast<std::size_t>(y) * width;
        };
        GuidedRefine(width, height, c.refine).MakeRows(0, height, rows, photo, weights.data());
    } else {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                weights[static_cast<std::size_t>(y) * width + x] = hard.White(x, y) ? 255 : 0;
    }
    EngineOutputs out;
    out.mask.SetSize(width, height);
    out.picture.SetSize(width, height);
    // The flag is true when no soft edge was asked for and the weights are only 0 and 255.
    OutputsOfWeights(source.Bits(), weights.data(), weights.size(), !c.soften && !c.refine, out.mask.Bits(),
                     out.picture.Bits());
    return out;
}

// The hard mask after the ranges, --filter and --connected, from the engine's regions.
TBitmap32 RegionMask(const TBitmap32& source, const RangeSelection& selection, bool filter,
                     const std::vector<PixelPoint>& seeds, const KeptRegions::EdgeGrower& grower = {})
{
    KeptRegions regions(source.Width(), source.Height(), selection);
    // The replacement for the growing of the soft edge is put in before the rows are added, and an
    // empty one leaves the engine's own. An empty list of seeds means that --connected was not
    // given.
    if (grower) regions.GrowSoftEdgeWith(grower);
    regions.AddRows(0, source.Height(), source.Bits());
    regions.Settle(filter);
    if (!seeds.empty()) regions.KeepSeeded(seeds);
    TBitmap32 mask, picture;
    mask.SetSize(source.Width(), source.Height());
    picture.SetSize(source.Width(), source.Height());
    regions.MakeRows(0, source.Height(), source.Bits(), mask.Bits(), picture.Bits());
    return mask;
}

std::size_t SoftCount(const TBitmap32& mask)
{
    return static_cast<std::size_t>(std::count_if(mask.Bits(), mask.Bits() + mask.PixelCount(),
                                                  [](TColor32 m) { return m != mask_white && m != mask_black; }));
}

}  // namespace

// One point is the object: through light and shade, not the touching object of a near hue nor
// the one of its colour apart, its hard mask within 5 % of the truth (intersection over union),
// and so its refined mask read at half its weight. What it chose, given back as options, makes
// the same mask.
TEST_F(Cli, KeepIsTheObjectAtThePoint)
{
    // Each point lies on the object but in other light, one of them in the shadow and one given in
    // per cent. The neighbours' hues are close enough that a wide hue range would take them in.
    const struct {
        const char* name;
        TColor32 lit, shadow, neighbour;
        const char* point;
    } scenes[] = {
        {"red bowl, lit side", Rgb(220, 50, 40), Rgb(70, 14, 12), Rgb(225, 120, 40), "70,80"},
        {"red bowl, in its shadow", Rgb(220, 50, 40), Rgb(70, 14, 12), Rgb(225, 120, 40), "135,85"},
        {"blue jug beside teal", Rgb(60, 110, 220), Rgb(15, 28, 62), Rgb(40, 170, 200), "100,80"},
        {"green leaf beside yellow-green", Rgb(70, 170, 50), Rgb(18, 48, 14), Rgb(150, 190, 40), "50%,50%"},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.name);
        const ObjectScene scene = SceneOf(s.lit, s.shadow, s.neighbour);
        Write("object.jpg", EncodeJpeg(scene.image, {.quality = 90}));
        const Result kept = Run(std::string("--keep ") + s.point + " -s -m mask.png object.jpg");
        ASSERT_EQ(kept.status, 0) << kept.err;
        // With --feather 0 the chosen options come without --refine, so this is the hard mask
        // before its edge is softened.
        ASSERT_EQ(Run(std::string("--keep ") + s.point + " --feather 0 -m hard.png object.jpg").status, 0);
        for (const auto& [name, file] : {std::pair{"hard mask", "hard.png"}, std::pair{"refined mask", "mask.png"}}) {
            bool grey = false;
            const TBitmap32 mask = ReadPng(Path(file), grey);
            std::size_t both = 0, either = 0;
            for (std::int32_t y = 0; y < mask.Height(); ++y)
                for (std::int32_t x = 0; x < mask.Width(); ++x) {
                    const bool kept_here = BlueOf32(mask.ReadPixel(x, y)) >= 128;
                    const bool truth = scene.object[std::size_t(y) * std::size_t(mask.Width()) + std::size_t(x)];
                    both += kept_here && truth;
                    either += kept_here || truth;
                }
            // Pixels in both masks divided by pixels in either, so a mask that is too large loses
            // as much as one that is too small. The ellipse covers about 8480 pixels: missing some
            // 420 of them, with nothing added, would just pass.
            const double iou = double(both) / double(either);
            std::printf("--keep %s on the %s, %s: intersection over union %.4f\n", s.point, s.name, name, iou);
            EXPECT_GE(iou, 0.95) << name << kept.out;
        }

        const std::size_t as = kept.out.find(", as ");
        ASSERT_NE(as, std::string::npos) << kept.out;
        // What follows the five characters of ", as ", without the closing newline, is a set of
        // options ready to be typed. It must give the mask byte for byte, so a value that is
        // rounded in print but not in use would be caught here.
        const std::string chosen = kept.out.substr(as + 5, kept.out.size() - as - 6);
        ASSERT_EQ(Run(chosen + " -m typed.png object.jpg").status, 0) << chosen;
        EXPECT_EQ(Read(Path("typed.png")), Read(Path("mask.png"))) << chosen;
    }
}

// What is given with --keep holds over what it would choose, and -s says so in its options.
TEST_F(Cli, KeepTakesWhatIsGivenWithIt)
{
    Write("object.jpg", EncodeJpeg(SceneOf(Rgb(220, 50, 40), Rgb(70, 14, 12), Rgb(225, 120, 40)).image));
    // A threshold, a limit, a hue or a floor given with --keep takes the place of the chosen one.
    // An edge step that is given also keeps --refine from being added, and a second --keep becomes
    // a second seed.
    const struct {
        const char* options;
        const char* chosen;  // a part of what -s prints after ", as "
    } cases[] = {
        {"", " --connected --seed 70,80 --filter --refine\n"},
        {"-t 30", "/30 --connected --seed 70,80 --filter --refine\n"},
        {"--grow 2", " --seed 70,80 --filter --grow 2\n"},
        {"--delta-e 12", "/12 --delta-e 12 --connected"},
        {"--hue 350,30", "--hue 350,30 --min-saturation "},
        {"--min-saturation 25", " --min-saturation 25 --connected"},
        {"--feather 0", " --seed 70,80 --filter\n"},
        {"--keep 215,18", " --connected --seed 70,80 --seed 215,18 --filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Result result = Run(std::string("--keep 70,80 ") + c.options + " -s object.jpg");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(", as "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.chosen), std::string::npos) << result.out;
    }
    // --explain says what was chosen too, before the pixels.
    const Result explained = Run("--keep 70,80 --explain 70,80 object.jpg");
    ASSERT_EQ(explained.status, 0) << explained.err;
    EXPECT_EQ(explained.out.rfind("object.jpg: --keep chose --hue ", 0), 0u) << explained.out;
    EXPECT_NE(explained.out.find("\nobject.jpg: pixel 70,80: colour "), std::string::npos) << explained.out;

    // Two hue ranges leave it open which one the object should have, and that can be seen from the
    // command line alone: exit status 2. The cases below need the photo and end with 1.
    const Result two = Run("--keep 70,80 --hue 1 --hue 2 -s object.jpg");
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err.rfind("selkora-cli: --keep takes the one --hue for its objects", 0), 0u) << two.err;
    const Result outside = Run("--keep 240,0 -s object.jpg");
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "selkora-cli: object.jpg: pixel 240,0 lies outside the 240x160 image.\n");
    // The point lies on the red object, far from hue 120. As with a picked hue, a range that
    // leaves out its own pixel is an error and not an empty mask.
    const Result green = Run("--keep 70,80 --hue 120 -s object.jpg");
    EXPECT_EQ(green.status, 1);
    EXPECT_NE(green.err.find("pixel 70,80 of --keep (colour "), std::string::npos) << green.err;
    EXPECT_NE(green.err.find(") is not kept by its own range, hue 120,15."), std::string::npos) << green.err;
}

// --grey luma makes the grey of every pixel, and the blend of the soft ones, from the luma;
// the average, the default, leaves the outputs byte for byte as they were.
TEST_F(Cli, GreyTakesTheLumaWhereAsked)
{
    for (const char* options : {"-c 200,60,40 -t 40", "-c 200,60,40 -t 40 --feather 30 -f"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Run(std::string(options) + " -o plain.png -m plain-mask.png photo.jpg").status, 0);
        ASSERT_EQ(Run(std::string(options) + " --grey average -o average.png photo.jpg").status, 0);
        EXPECT_EQ(Read(Path("average.png")), Read(Path("plain.png")));
        const Result luma = Run(std::string(options) + " --grey luma709 -o luma.png -m luma-mask.png photo.jpg");
        ASSERT_EQ(luma.status, 0) << luma.err;
        // The rule for the grey concerns the picture only. The mask must stay the same, byte for
        // byte.
        EXPECT_EQ(Read(Path("luma-mask.png")), Read(Path("plain-mask.png")));
        bool grey = false;
        const TBitmap32 source = Decoded(photo_), picture = ReadPng(Path("luma.png"), grey),
                        mask = ReadPng(Path("luma-mask.png"), grey);
        std::vector<TColor32> expected(picture.Width() * std::size_t(picture.Height()));
        // The expected picture is made from the photo and the mask just written, so only the greys
        // and blends are tested here and not the selection.
        RegreyPicture(source.Bits(), mask.Bits(), expected.size(), GreyRule::luma709, expected.data());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.Bits()));
        // Without this check an option that did nothing would fail only where the expected picture
        // differs, and a photo made of greys would hide it.
        EXPECT_NE(Read(Path("luma.png")), Read(Path("plain.png")));
    }
    const Result wrong = Run("-c 1,2,3 --grey lightness -s photo.jpg");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err.rfind("selkora-cli: --grey takes average, luma or luma709\n", 0), 0u) << wrong.err;
}

// Restart markers change how the data is coded, not the pixels: a photo with a marker at every
// row of blocks, cut in strips decoded at once, gives every output and count of the same photo
// without them.
TEST_F(Cli, RestartMarkersLeaveEveryOutputAsItWas)
{
    TBitmap32 image;
    image.SetSize(48, 400);
    for (std::int32_t y = 0; y < 400; ++y)
        for (std::int32_t x = 0; x < 48; ++x) {
            const bool shape = (x >= 4 && x < 16 && y >= 4 && y < 380) || (x >= 28 && x < 44 && y >= 60 && y < 76);
            // The blue of the ground runs from 60 to 209, so the coded rows differ in length and
            // content, while red stays 160 levels away from the shapes and the selection does not
            // change.
            image.WritePixel(x, y, shape ? Rgb(200, 40, 40) : Rgb(40, 40, 60 + (x * y) % 150));
        }
    const std::vector<std::uint8_t> plain = EncodeJpeg(image, {.quality = 95});
    const std::vector<std::uint8_t> marked = EncodeJpeg(image, {.quality = 95, .restart_in_rows = 1});
    // Shows that the markers were really written. If the two files were the same, the comparisons
    // below would prove nothing.
    ASSERT_NE(plain, marked);
    for (const char* options :
         {"-s", "-s -o picture.png -m mask.png", "--connected --seed 8,8 --feather 30 -s -m mask.png",
          "--connected --seed 8,378 -s -o picture.png", "-f -s -m mask.png"}) {
        SCOPED_TRACE(options);
        // Both files are written under the same name in turn, so the printed reports can be
        // compared as they are, name included.
        const std::vector<std::string> outputs =
            OutputsOnEach(std::string("-c 200,40,40 -t 40 ") + options, {&plain, &marked}, {"picture.png", "mask.png"});
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// A photo large enough to be decoded in strips from an index of its rows: --filter decodes it
// twice, the second time from the index kept, where the same photo with restart markers is held
// whole; every output and count is the same, specks removed and holes filled alike.
TEST_F(Cli, FilterDecodingTwiceGivesTheOutputsOfTheHeldPhoto)
{
    TBitmap32 image;
    image.SetSize(1200, 900);
    for (std::int32_t y = 0; y < 900; ++y)
        for (std::int32_t x = 0; x < 1200; ++x) {
            // Spots of 2 x 2 pixels recur every 97 columns and 89 rows. Taking "differs" as the
            // condition turns each spot round: 0,0 becomes a red speck on the blue, and 388,445 a
            // blue hole in the disc. The clean-up has both to deal with.
            const bool disc = (x - 400) * (x - 400) + (y - 450) * (y - 450) < 300 * 300;
            const bool spot = x % 97 < 2 && y % 89 < 2;  // a speck outside the disc, a hole in it
            image.WritePixel(x, y, disc != spot ? Rgb(200, 40, 40) : Rgb(40, 40, 60 + (x * y) % 150));
        }
    const std::vector<std::uint8_t> plain = EncodeJpeg(image, {.quality = 95});
    const std::vector<std::uint8_t> marked = EncodeJpeg(image, {.quality = 95, .restart_in_rows = 1});
    // Each set needs something else from the second decoding: both outputs with the counts, a soft
    // edge, a seed, the edge steps, the photo's own rows for --refine, and explained points with a
    // preview.
    for (const char* options : {"-f -s -o picture.jpg -m mask.png", "-f --feather 20 -o picture.png",
                                "-f --connected --seed 400,450 -o picture.jpg", "-f --grow 2 --soften 2 -m mask.png",
                                "-f --refine -o picture.png -m mask.png",
                                "-f --explain 400,450 --explain 2,2 -o picture.jpg --preview preview.jpg"}) {
        SCOPED_TRACE(options);
        const std::vector<std::string> outputs =
            OutputsOnEach(std::string("-c 200,40,40 -t 40 ") + options, {&plain, &marked},
                          {"picture.png", "picture.jpg", "mask.png", "preview.jpg"});
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// Each edge step, alone and after the regions, is the engine's on the hard mask it follows:
// grown after --connected (the square beside the disc stays out), shrunk after --filter, a
// soft edge after the morph, refined after --filter only near the one region kept. Only a soft
// edge makes the mask 8-bit, and -s counts it. The tall photo is made in several bands, each
// spread over threads; the wide one's refined bands in parts side by side.
TEST_F(Cli, EdgeStepsFollowTheRegionsAsTheEngineMakesThem)
{
    Write("shapes.jpg", EncodeJpeg(EdgeShapes(80), {.quality = 100}));
    Write("tall.jpg", EncodeJpeg(EdgeShapes(720), {.quality = 100}));
    Write("wide.jpg", EncodeJpeg(EdgeShapes(200, 1000), {.quality = 100}));
    const RangeSelection selection{{ColourBox{{200, 40, 40}, {40, 40, 40}}}, {}, 0};
    // The numbers after each option line are grow, shrink, soften and refine, and they must say
    // the same as the text. The regions are not repeated there, because the test reads --connected
    // and -f from the text itself.
    const EdgeCase cases[] = {
        {"--grow 3", 3},
        {"--shrink 1", 0, 1},
        {"--soften 4", 0, 0, 4},
        {"--refine 3", 0, 0, 0, 3},
        {"--refine", 0, 0, 0, GuidedRefine::DefaultRadius(96, 80)},
        {"--connected --seed 24,24 --grow 3", 3},
        {"-f --shrink 1", 0, 1},
        {"--connected --seed 24,24 -f --shrink 1 --soften 2", 0, 1, 2},
        {"--grow 2 --refine 3", 2, 0, 0, 3},
        {"-f --refine 3", 0, 0, 0, 3},
        {"--connected --seed 24,24 -f --refine 3", 0, 0, 0, 3},
    };
    for (const std::string photo : {"shapes.jpg", "tall.jpg", "wide.jpg"})
        for (const EdgeCase& c : cases) {
            SCOPED_TRACE(std::string(c.options) + " " + photo);
            const TBitmap32 source = Decoded(Path(photo));
            const std::string text(c.options);
            const Result result = Run("-c 200,40,40 " + text + " -s -o picture.png -m mask.png " + photo);
            ASSERT_EQ(result.status, 0) << result.err;
            const bool connected = text.find("--connected") != std::string::npos;
            // The expected mask is made in the same two stages as the option names suggest: first
            // the regions with the clean-up and the seed, then the edge steps on that hard mask.
            const TBitmap32 hard =
                RegionMask(source, selection, text.find("-f") != std::string::npos,
                           connected ? std::vector<PixelPoint>{{24, 24}} : std::vector<PixelPoint>{});
            const EngineOutputs expected = EdgeOutputs(source, HardOf(hard), c);
            bool grey = false;
            EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), expected.mask));
            EXPECT_TRUE(Same(ReadPng(Path("picture.png"), grey), expected.picture));
            const bool soft = c.soften || c.refine;
            // One bit a pixel is enough as long as the mask has two levels, and growing or
            // shrinking leaves it so. Only --soften and --refine need 8 bits.
            EXPECT_EQ(DepthAndColourType(Path("mask.png")).first, soft ? 8 : 1);
            EXPECT_EQ(SoftCount(expected.mask) > 0, soft);
            if (soft) {
                EXPECT_NE(result.out.find(", " + std::to_string(SoftCount(expected.mask)) + " on the soft edge"),
                          std::string::npos)
                    << result.out;
            }
            if (connected) {
                // The disc ends at column 36 and grows by 3 to 39, while the square starts at 40.
                // White at 46,24 would mean that the growing came before the choice of regions.
                EXPECT_EQ(expected.mask.ReadPixel(46, 24), mask_black);  // the square beside the disc
            }
        }

    // --explain gives the weight written, and which step set it.
    const TBitmap32 source = Decoded(Path("shapes.jpg"));
    // Point 37,24 is the first column outside the disc, so any weight there comes from --soften.
    // The text must name both steps in the order in which they worked.
    const Result explained = Run("-c 200,40,40 --connected --seed 24,24 --soften 4 --explain 37,24 shapes.jpg");
    ASSERT_EQ(explained.status, 0) << explained.err;
    const TBitmap32 hard = RegionMask(source, selection, false, {{24, 24}});
    const int weight = BlueOf32(EdgeOutputs(source, HardOf(hard), {"", 0, 0, 4}).mask.ReadPixel(37, 24));
    EXPECT_GT(weight, 0);
    EXPECT_NE(
        explained.out.find("output weight " + std::to_string(weight) + " of 255 (set by --connected, then --soften)"),
        std::string::npos)
        << explained.out;
}

// With --connected a feather grows from the region only within its bound (4 pixels here): a
// strip of colours that fade slowly away from the square would carry it across the photo.
TEST_F(Cli, AConnectedFeatherStaysWithinItsBound)
{
    TBitmap32 image;
    image.SetSize(90, 30);
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 90; ++x)
            image.WritePixel(x, y,
                             x < 20              ? Rgb(200, 40, 40)
                             : y >= 10 && y < 20 ? Rgb(200, 40, 40 + x)
                                                 : Rgb(40, 200, 40));
    Write("strip.jpg", EncodeJpeg(image, {.quality = 100}));
    const TBitmap32 source = Decoded(Path("strip.jpg"));
    const Result result = Run("-c 200,40,40 -t 30 --feather 150 --connected --seed 5,5 -m mask.png strip.jpg");
    ASSERT_EQ(result.status, 0) << result.err;
    const RangeSelection selection{{ColourBox{{200, 40, 40}, {30, 30, 30}}}, {}, 150};
    const int bound = DefaultFeatherBound(90, 30);
    const TBitmap32 bounded =
        RegionMask(source, selection, false, {{5, 5}},
                   [&](MaskBits& region, const MaskBits& edge) { GrowIntoEdgeWithin(region, edge, bound); });
    bool grey = false;
    EXPECT_TRUE(Same(ReadPng(Path("mask.png"), grey), bounded));
    // The same point with the bound and without it: 0 against a weight above 0. The second check
    // shows that the strip really would carry the feather so far, so that the first one means
    // something.
    EXPECT_EQ(BlueOf32(bounded.ReadPixel(60, 15)), 0);
    EXPECT_GT(BlueOf32(RegionMask(source, selection, false, {{5, 5}}).ReadPixel(60, 15)), 0);  // unbounded
}

// On a scene whose true alpha is known (hair, a blurred side, a sub-pixel outline), the tool's
// --refine comes much nearer it than the hard edge or any --feather.
TEST_F(Cli, RefineComesNearerTheTrueAlphaThanAnyFeather)
{
    for (const bool plain : {false, true}) {
        const AlphaScene& scene = TheAlphaScene(plain);
        TBitmap32 image;
        image.SetSize(scene.width, scene.height);
        std::copy(scene.photo.begin(), scene.photo.end(), image.Bits());
        // The colour is stored at full resolution (1,1) and at quality 100, so the coding does not
        // smear the fine edges whose alpha is compared.
        Write("scene.jpg", EncodeJpeg(image, {.quality = 100, .luma_sampling = {1, 1}}));
        const TBitmap32 source = Decoded(Path("scene.jpg"));
        const auto error = [&](const TBitmap32& mask) {
            // The sum over all pixels of how far the mask's weight lies from the true alpha. Only
            // the ratio of two such sums is used, so the size of the scene does not matter.
            double sum = 0;
            for (std::size_t i = 0; i < scene.alpha.size(); ++i)
                sum += std::abs(BlueOf32(mask.Bits()[i]) - scene.alpha[i]);
            return sum;
        };
        double best = 1e300;
        // The feathers tried are 0 to 20 one by one and then up to 200 in steps of 5. A feather of
        // 0 is the hard edge, so the best of them covers both things that --refine is compared
        // with.
        for (int feather = 0; feather <= 200; feather += feather < 20 ? 1 : 5)
            best = std::min(best, error(Scanned(source, {{ColourBox{{200, 40, 35}, {60, 60, 60}}}, {}, feather}).mask));
        const Result result = Run("-c 200,40,35 -t 60 --refine -m mask.png scene.jpg");
        ASSERT_EQ(result.status, 0) << result.err;
        bool grey = false;
        const double ratio = error(ReadPng(Path("mask.png"), grey)) / best;
        std::printf("%s: --refine at %.3f of the best hard or feathered edge's error\n",
                    plain ? "sub-pixel outline" : "hair and blur", ratio);
        // The error of --refine may be at most 65 % of the best feather's, on each of the two
        // scenes. The printed line shows how much room is left when the method is changed.
        EXPECT_LE(ratio, 0.65);
    }
}
