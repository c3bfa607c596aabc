// The plan of a run, worked out from the options: outputs that would be one file refused, and
// an image never sent to a terminal.
#include "files/FileData.h"
#include "tests/common/TempFolder.h"
#include "tests/tools/CommandLineFixture.h"
#include "tools/run/Plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;

namespace {

class PlanOfRun : public fixtures::ScratchFolder {
protected:
    // The command line with each {} replaced by the scratch folder.
    Options OptionsOf(const std::string& line) const
    {
        // The line is split before the folder goes in, so a scratch path with a space in it stays
        // one word.
        std::vector<std::string> words = Words(line);
        for (std::string& word : words)
            for (std::size_t at; (at = word.find("{}")) != std::string::npos;)
                word.replace(at, 2, folder_.generic_string());
        return CombinedOptions(Switches(words));
    }
    std::string ErrorOf(const std::string& line, bool output_is_terminal = false) const
    {
        // Reading the options happens inside the try as well, so a usage error from either step is
        // returned as text. An empty string means that a plan was made; an exception of another
        // type fails the test.
        try {
            MakePlan(OptionsOf(line), output_is_terminal);
        } catch (const UsageError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(PlanOfRun, RefusesTwoOutputsThatWouldBeOneFile)
{
    // Empty files are enough, as these cases turn on where the outputs go and not on what the
    // inputs hold.
    Write("photo.jpg", std::vector<std::uint8_t>{});
    fs::create_directory(Path("other"));
    Write("other/photo.jpg", std::vector<std::uint8_t>{});
    fs::create_directory(Path("out"));
    std::error_code no_links;  // a system without them leaves the link's case out
    // a.jpg does not exist yet, so the link points at a file still to be written. The error code
    // keeps a refusal from throwing.
    fs::create_symlink(Path("a.jpg"), Path("link.jpg"), no_links);

    const std::string folder = folder_.generic_string();
    // The message names the later output as it was typed, so out/../a.jpg is recognised as a.jpg
    // but quoted unresolved. With -d the clash comes from the inputs: two files called photo.jpg
    // in different folders both lead to out/photo.jpg, while photo.jpg and a.jpg stay apart.
    const struct {
        const char* line;
        std::string error;
    } cases[] = {
        {"-o {}/a.jpg -m {}/b.jpg {}/photo.jpg", ""},
        {"-o {}/a.jpg -m {}/a.jpg {}/photo.jpg", "two outputs would be written to '" + folder + "/a.jpg'"},
        {"-o {}/a.jpg -m {}/out/../a.jpg {}/photo.jpg",
         "two outputs would be written to '" + folder + "/out/../a.jpg'"},
        {"-d {}/out {}/photo.jpg {}/other/photo.jpg",
         "two outputs would be written to '" + DisplayName(fs::path(folder + "/out") / "photo.jpg") + "'"},
        {"-d {}/out -M --previews {}/photo.jpg {}/other/a.jpg", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.line), c.error) << c.line;
    if (!no_links) {
        // The two names differ and only following the link shows that they are one file. The
        // message gives the link's own name.
        EXPECT_EQ(ErrorOf("-o {}/a.jpg --preview {}/link.jpg {}/photo.jpg"),
                  "two outputs would be written to '" + folder + "/link.jpg'");
    }
}

TEST_F(PlanOfRun, SendsNoImageToATerminal)
{
    // Without --format the picture is a JPEG, which the wording has to reflect; the next case asks
    // for PNG.
    EXPECT_EQ(ErrorOf("-o - photo.jpg", true),
              "a JPEG image cannot go to the standard output, which is a terminal: redirect it to a file or a pipe");
    EXPECT_EQ(ErrorOf("-m - --format png photo.jpg", true),
              "a PNG image cannot go to the standard output, which is a terminal: redirect it to a file or a pipe");
    EXPECT_EQ(ErrorOf("-s --explain 1,1 photo.jpg", true), "");  // reports are text

    // The same dash is accepted once the output is no terminal. It stays in the plan as the path,
    // and the mask beside it has a format of its own.
    const Plan plan = MakePlan(OptionsOf("-o - -m {}/mask.png photo.jpg"), false);
    ASSERT_EQ(plan.jobs.size(), 1u);
    EXPECT_EQ(plan.jobs[0].picture_file->path, "-");
    EXPECT_EQ(plan.jobs[0].picture_file->format, OutputFormat::jpeg);
    EXPECT_EQ(plan.jobs[0].mask_file->format, OutputFormat::png);
}

TEST_F(PlanOfRun, RunsNoMoreInputsAtOnceThanThereAre)
{
    // Eight workers are asked for but there are two inputs, so two remain. A smaller number, as in
    // the last check, is kept as given.
    const Plan plan = MakePlan(OptionsOf("-j 8 --max-megapixels 5 -d {}/out a.jpg b.jpg"), false);
    EXPECT_EQ(plan.workers, 2u);
    EXPECT_EQ(plan.max_megapixels, 5u);
    // Jobs follow the order of the inputs, so the second one writes b.jpg into the folder given by
    // -d.
    EXPECT_EQ(plan.jobs[1].picture_file->path, fs::path(folder_.generic_string()) / "out" / "b.jpg");
    EXPECT_EQ(MakePlan(OptionsOf("-j 1 -d {}/out a.jpg b.jpg"), false).workers, 1u);
}

// One INPUT decodes on every core; the INPUTs processed at once share them.
TEST_F(PlanOfRun, TheInputsAtOnceShareTheCores)
{
    // hardware_concurrency may return 0 where the number is unknown; one core is assumed then.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(MakePlan(OptionsOf("-o {}/out.jpg a.jpg"), false).photo_threads, cores);
    // Two at once on 8 cores get 4 threads each. On a single core the division gives 0, which is
    // raised to 1.
    EXPECT_EQ(MakePlan(OptionsOf("-j 2 -d {}/out a.jpg b.jpg c.jpg"), false).photo_threads, std::max(1u, cores / 2));
    // Without -j the number of workers is the plan's own choice, so only the limits are checked: 4
    // workers with 2 threads each would just fill 8 cores.
    const Plan batch = MakePlan(OptionsOf("-d {}/out a.jpg b.jpg c.jpg d.jpg"), false);
    EXPECT_LE(batch.workers * batch.photo_threads, cores);
    EXPECT_GE(batch.photo_threads, 1u);
}

}  // namespace
