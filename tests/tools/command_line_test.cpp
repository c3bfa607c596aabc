// The tool's command line in-process: switches read into settings, and the checks of how they
// combine.
#include "tests/tools/CommandLineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// "" when the command line is accepted.
std::string ErrorOf(const std::vector<std::string>& words)
{
    // Both steps stand inside the try, the reading of the words by Switches and the check of how
    // they combine by CombinedOptions, so a usage error from either comes back as its message. An
    // exception of another type passes through and fails the test.
    try {
        CombinedOptions(Switches(words));
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(CommandLine, ReadsEachSwitchIntoItsSetting)
{
    // Values come both after a space (-q 80) and after "=" (--jobs=3). The colour and --explain
    // are each given twice, since each use must add an entry and not replace the one before.
    const Options o = Combined(
        "-c 200,60,40/10 --color=#0a0b0c -t 30,31,32 -f -q 80 --sampling 444 --keep-metadata --auto-orient "
        "-o out.jpg -m mask.png --preview p.png -s --explain 3,4 --explain 5,6 --strict --jobs=3 "
        "--max-megapixels 12 --feather 5 photo.jpg");
    EXPECT_TRUE(o.filter && o.keep_metadata && o.auto_orient && o.stats && o.strict);
    EXPECT_EQ(o.quality, 80);
    EXPECT_EQ(o.sampling, 444);
    EXPECT_EQ(o.workers, 3u);
    EXPECT_EQ(o.max_megapixels, 12u);
    EXPECT_EQ(o.output, "out.jpg");
    EXPECT_EQ(o.mask, "mask.png");
    EXPECT_EQ(o.preview, "p.png");
    // ASSERT, not EXPECT: with fewer entries the test stops here instead of indexing past the end.
    ASSERT_EQ(o.explain.size(), 2u);
    // The second --explain, 5,6, is entry 1, so the entries stand in the order of the command
    // line.
    EXPECT_EQ(o.explain[1].x, 5);
    EXPECT_EQ(o.explain[1].y, 6);
    EXPECT_EQ(o.inputs, std::vector<std::filesystem::path>{"photo.jpg"});

    const SelectionOptions& s = o.selection;
    EXPECT_TRUE(s.chosen);
    EXPECT_EQ(s.feather, 5);
    // Three different numbers after -t, so that channels read in the wrong order would show.
    EXPECT_EQ(s.thresholds.red, 30);
    EXPECT_EQ(s.thresholds.blue, 32);
    ASSERT_EQ(s.kept.size(), 2u);
    // A kept range is a variant of a given colour or a pick. std::get throws if the entry is of
    // the other kind, so it checks the kind as well.
    const auto& first = std::get<GivenColour>(s.kept[0]);
    EXPECT_EQ(first.centre.red, 200);
    ASSERT_TRUE(first.own.thresholds);
    // One number after the slash serves the other channels too: 200,60,40/10 gives green a
    // threshold of 10.
    EXPECT_EQ(first.own.thresholds->green, 10);
    const auto& second = std::get<GivenColour>(s.kept[1]);
    // The last pair of #0a0b0c is hexadecimal: 0c is 12.
    EXPECT_EQ(second.centre.blue, 12);
    // Without a slash a colour has no thresholds of its own; those of -t stay in s.thresholds and
    // are not copied here.
    EXPECT_FALSE(second.own.thresholds);

    const Options many = Combined("-d out -M --previews a.jpg b.jpg");
    EXPECT_EQ(many.output_dir, "out");
    EXPECT_TRUE(many.masks && many.previews);
    EXPECT_EQ(many.inputs.size(), 2u);
    EXPECT_FALSE(many.selection.chosen);  // the default colour, black
    // The default is an entry of kept like a given one, so the list holds one range although
    // chosen is false.
    EXPECT_EQ(many.selection.kept.size(), 1u);
}

// --refine takes its radius after "=" or as the next argument when that is a number; without
// one the photo's size sets it (0), and what follows is read as it would be.
TEST(CommandLine, RefineMayTakeItsRadiusOrLeaveItOut)
{
    // The word after --refine is its radius only when the whole of it is a number: 6 is taken,
    // while -s and 12.jpg are left to be read as an option and an input.
    const struct {
        const char* line;
        int radius;
        const char* input;
    } cases[] = {
        {"--refine 6 -s photo.jpg", 6, "photo.jpg"}, {"--refine=7 -s photo.jpg", 7, "photo.jpg"},
        {"--refine -s photo.jpg", 0, "photo.jpg"},   {"-s photo.jpg --refine", 0, "photo.jpg"},
        {"-s --refine 12.jpg", 0, "12.jpg"},
    };
    for (const auto& c : cases) {
        const Options o = Combined(c.line);
        // An empty optional equals no int, so the rows with radius 0 also check that --refine was
        // recorded. Zero is not the same as absent here.
        EXPECT_EQ(o.edges.refine, c.radius) << c.line;
        // Shows that the radius did not end up among the inputs, and that --refine did not swallow
        // the photo's name.
        EXPECT_EQ(o.inputs, std::vector<std::filesystem::path>{c.input}) << c.line;
    }
    const Options grown = Combined("--grow 4 --soften 3 -s photo.jpg");
    EXPECT_EQ(grown.edges.grow, 4);
    EXPECT_EQ(grown.edges.soften, 3);
    // --keep's own refined edge gives way to an edge option given with it.
    const Options kept = Combined("--keep 1,1 -s photo.jpg");
    // With no edge option beside it, --keep behaves as if --refine had been given without a
    // radius: refine is set, to 0.
    EXPECT_EQ(kept.edges.refine, 0);
    EXPECT_EQ(kept.selection.feather, 0);
    EXPECT_EQ(kept.selection.edge_options, " --refine");
    const struct {
        const char* line;
        // nullopt means that no refining was asked for, while 0 would mean refining with a radius
        // set by the photo's size.
        std::optional<int> refine;
        const char* edge_options;
    } given[] = {
        {"--keep 1,1 --soften 3 -s photo.jpg", std::nullopt, " --soften 3"},
        {"--keep 1,1 --grow 2 -s photo.jpg", std::nullopt, " --grow 2"},
        {"--keep 1,1 --refine 5 -s photo.jpg", 5, " --refine 5"},
        {"--keep 1,1 --feather 6 -s photo.jpg", std::nullopt, " --feather 6"},
        {"--keep 1,1 --feather 0 -s photo.jpg", std::nullopt, ""},
    };
    for (const auto& c : given) {
        const Options o = Combined(c.line);
        EXPECT_EQ(o.edges.refine, c.refine) << c.line;
        // The text names the edge option in force, with a space before it. --feather 0 also takes
        // the refined edge away, but leaves the text empty.
        EXPECT_EQ(o.selection.edge_options, c.edge_options) << c.line;
    }
    // Edge options other than --feather must leave the feather at 0. The last line's --refine is
    // followed by -s, so it has no radius.
    for (const char* line :
         {"--keep 1,1 --soften 3 -s photo.jpg", "--keep 1,1 --grow 2 -s photo.jpg", "--keep 1,1 --refine -s photo.jpg"})
        EXPECT_EQ(Combined(line).selection.feather, 0) << line;
}

TEST(CommandLine, HelpAndVersionStopTheReading)
{
    // --frobnicate is not an option, yet nothing is thrown: the reading ends at --help, and what
    // follows is not checked.
    EXPECT_EQ(Switches(Words("-s --help --frobnicate")).request, Request::help);
    EXPECT_EQ(Switches(Words("-V")).request, Request::version);
    EXPECT_EQ(Switches(Words("-s photo.jpg")).request, Request::run);
}

// Each range's own thresholds or limit, wherever the ranges end up once picks take the hue.
TEST(CommandLine, WhatFollowsASlashStaysWithItsRange)
{
    // The pick gives its hue to --hue picked, yet stays in kept after the colour. Excluded ranges
    // go to a list of their own.
    const SelectionOptions hue =
        Combined("--hue picked,20 --colour 200,60,40/0 --pick 1,1 --exclude 9,9,9/7 -s x.jpg").selection;
    ASSERT_TRUE(hue.picked_hue);
    EXPECT_EQ(hue.picked_hue->width, 20);
    ASSERT_EQ(hue.kept.size(), 2u);
    // A threshold of 0 is a value, not a missing one: the optional is set and holds zeros.
    EXPECT_EQ(std::get<GivenColour>(hue.kept[0]).own.thresholds->red, 0);
    EXPECT_FALSE(std::get<GivenPick>(hue.kept[1]).own.thresholds);
    EXPECT_EQ(std::get<GivenColour>(hue.excluded[0]).own.thresholds->blue, 7);

    // --delta-e, given after them, makes each a limit.
    const SelectionOptions limits =
        Combined("--exclude 1,2,3/7 -c 4,5,6/2.5 --pick 1,1 --delta-e 5 -s x.jpg").selection;
    // What a slash means depends on the whole command line, as --delta-e comes last here. A limit
    // may have a fraction, as in 2.5, where thresholds are whole numbers.
    EXPECT_EQ(std::get<GivenColour>(limits.excluded[0]).own.limit, 7.0);
    EXPECT_EQ(std::get<GivenColour>(limits.kept[0]).own.limit, 2.5);
    // The pick has no slash, so its own limit stays empty; the 5 of --delta-e is not copied into
    // it.
    EXPECT_FALSE(std::get<GivenPick>(limits.kept[1]).own.limit);
}

TEST(CommandLine, RefusesWhatDoesNotCombineAndSaysWhy)
{
    // Accepted lines stand near refused ones to show where a rule begins. --pick 1,1/5 is refused
    // with --hue picked, but passes alone or with --exclude-hue 20. The values 0 and 1025 for
    // --jobs lie just outside the range 1..1024 on either side.
    const struct {
        const char* line;
        // The whole message, compared exactly, so a change of wording in the tool has to be made
        // here too; "" for a line that must be accepted.
        const char* error;
    } cases[] = {
        {"-s photo.jpg", ""},
        {"-o - --format png photo.jpg", ""},
        {"-d out -q 50 a.jpg b.jpg", ""},
        {"--jobs 0 -s photo.jpg", "--jobs: 0 is outside 1..1024"},
        {"-j 1025 -s photo.jpg", "--jobs: 1025 is outside 1..1024"},
        {"-s", "no INPUT given"},
        {"-sz photo.jpg", "unknown option '-z'"},
        {"--colo 1,2,3 -s photo.jpg", ""},                       // abbreviates --colour and --color alike
        {"--pre p.jpg -s photo.jpg", "unknown option '--pre'"},  // --preview or --previews
        {"-s --help=1", "option '--help' takes no value"},
        {"-c 1,2,3 photo.jpg", "nothing to do: give --output, --mask, --preview, --output-dir, --stats or --explain"},
        {"-o a.jpg a.jpg b.jpg", "--output and --mask take a single INPUT and no --output-dir"},
        {"-m a.png -d out photo.jpg", "--output and --mask take a single INPUT and no --output-dir"},
        {"--preview p.jpg a.jpg b.jpg", "--preview takes a single INPUT and no --output-dir (there, --previews)"},
        {"--preview - photo.jpg", "--preview writes a file, not the standard output"},
        {"-M -s photo.jpg", "--masks needs --output-dir"},
        {"-o - -m - photo.jpg", "--output and --mask cannot both go to the standard output"},
        {"-o a.png --format png photo.jpg",
         "--format is for what goes to the standard output (--output - or --mask -)"},
        {"-m a.png --sampling 422 photo.jpg",
         "--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written"},
        {"-s - photo.jpg", "'-', the standard input, is read as the one INPUT, with no --output-dir"},
        {"-o a.tif photo.jpg", "--output: 'a.tif' names no known format (.jpg, .jpeg, .png or .webp)"},
        // A pick that takes its hue for --hue has no thresholds of its own; once the list had
        // lost the hue, its slash pointed past the end.
        {"-s --hue picked --pick 1,1/5 photo.jpg",
         "--pick: '1,1/5' takes its hue for --hue, and a hue has nothing after a slash"},
        {"-s --hue picked -c 1,2,3/4 --pick 1,1,2/5 photo.jpg",
         "--pick: '1,1,2/5' takes its hue for --hue, and a hue has nothing after a slash"},
        {"-s --hue picked -c 1,2,3/4 --pick 1,1 photo.jpg", ""},
        {"-s --pick 1,1/5 photo.jpg", ""},
        {"-s --exclude-hue 20 --pick 1,1/5 photo.jpg", ""},  // an excluded hue gives picks none
        {"-s --hue picked --pick 1,1 -t 9 photo.jpg",
         "--thresholds and --hue are alternatives: give a colour and thresholds, or a hue range"},
        {"-s --hue picked --pick 1,1 --exclude 1,2,3 -t 9 photo.jpg", ""},
        {"-s --delta-e 3 --exclude-hue 20 photo.jpg", ""},  // against the default colour
        {"-s --delta-e 3 --sample 0,0,2,2/x photo.jpg", "--sample: limit 'x' is not a number"},
        {"-s -c 1,2,3/1,2,3 --delta-e 3 photo.jpg", "--colour: limit '1,2,3' is not a number"},
        {"-s --connected --hue picked --pick 2,3 photo.jpg", ""},
        {"-s --seed 1,1 photo.jpg", "--seed needs --connected"},
        // A hue typed beside a pick that sets it would be dropped without a word.
        {"-s --hue 200,20 --pick 2000,1000 photo.jpg",
         "--hue 200,20 and --pick 2000,1000 both set a hue: give --hue picked,20 for the picked pixel's hue, or a "
         "colour range without --hue"},
        {"-s --hue picked,20 photo.jpg", "--hue picked takes the hue of a --pick pixel: give --pick"},
        {"-s --hue picked,x --pick 1,1 photo.jpg", "--hue: 'x' is not a whole number"},
        {"-s --exclude-hue picked --pick 1,1 photo.jpg", "--exclude-hue: 'picked' is not a whole number"},
    };
    // EXPECT lets the later rows run after a failure, and the line printed with it tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(Words(c.line)), c.error) << c.line;
}

// A value is named in the message as a file name would be: no control byte gets through.
TEST(CommandLine, ValuesInMessagesAreEscaped)
{
    const struct {
        // Given word by word, not as one line to split, so that a line feed or carriage return
        // stays inside its word.
        std::vector<std::string> words;
        // The doubled backslash stands for a single one in the message: the one byte 0x1b must
        // come out as the four printable characters \x1b, and a carriage return as the two
        // characters \r.
        const char* error;
    } cases[] = {
        {{"-t", "1\x1b[2K", "-s", "x.jpg"}, "--thresholds: '1\\x1b[2K' is not a whole number"},
        {{"--delta-e", "\r9", "-s", "x.jpg"}, "--delta-e: '\\r9' is not a number"},
        {{"-c", "#\n12345", "-s", "x.jpg"}, "--colour: '#\\n12345' is not #rrggbb"},
        {{"-s", "--hue", "picked", "--pick", "1,1/\x1b]0;x\x07", "x.jpg"},
         "--pick: '1,1/\\x1b]0;x\\x07' takes its hue for --hue, and a hue has nothing after a slash"},
        {{"--\x1b[2J", "x.jpg"}, "unknown option '--\\x1b[2J'"},
        {{"-s\x1b", "x.jpg"}, "unknown option '-\\x1b'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.words), c.error);
}

}  // namespace

// What the fuzzer of the command line once stopped on: each file's words, split at NUL bytes,
// are read or refused as a usage error.
TEST(CommandLine, FuzzFoundCommandLinesAreReadOrRefused)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(OPTIONS_FUZZ_FOUND_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Starts with one empty word, so back() is valid from the first byte. Each NUL opens
        // another: "a", NUL, "b" gives two words, a NUL at the end leaves an empty last word, and
        // an empty file gives one empty word.
        std::vector<std::string> words(1);
        for (const char c : bytes) {
            if (c == 0)
                words.emplace_back();
            else
                words.back().push_back(c);
        }
        SCOPED_TRACE(entry.path().filename().string());
        try {
            // Accepted or refused, both are right. Only UsageError is caught, so any other
            // exception fails the test.
            const Options options = CombinedOptions(Switches(words));
            (void)options;
        } catch (const UsageError&) {
        }
        ++files;
    }
    // Without this, an empty folder would pass with nothing read.
    EXPECT_GT(files, 0);
}
