/*
 * Shares the jobs of a plan among threads and turns their outcomes into an exit status. Run warns
 * about a missing colour, makes the output folder, starts the extra workers and then works along
 * with them. Every thread loops in Work, taking the next index from one atomic counter until the
 * jobs run out or the standard output is lost. An exception ends only the job that raised it, and
 * the console counts failures for the status.
 */
#include "tools/run/Batch.h"

#include "base/Sizes.h"
#include "base/Threads.h"
#include "files/FileData.h"
#include "tools/report/Console.h"
#include "tools/run/Explain.h"
#include "tools/report/Messages.h"
#include "tools/run/ProcessPhoto.h"

#include <algorithm>
#include <atomic>

namespace fs = std::filesystem;

namespace {

std::string ReportOf(const Job& job, const Options& options, const PhotoStats& stats)
{
    const std::string& name = job.name;
    std::string text;
    if (options.stats) {
        text = name + ": " + std::to_string(stats.width) + "x" + std::to_string(stats.height) + ", " +
               std::to_string(stats.in_range) + " of " + std::to_string(sizes::pixels(stats.height, stats.width)) +
               " pixels in range";
        if (stats.feathered) text += ", " + std::to_string(stats.soft) + " on the soft edge";
        text += stats.chosen + "\n";
    }
    // With --stats the line above already ends the summary, so the choice gets a line of its own
    // only without it.
    if (!options.stats && !stats.explained.empty() && !stats.chosen_options.empty())
        text += name + ": --keep chose" + stats.chosen_options + "\n";
    // No line break is added here: each explanation has to bring its own.
    for (const std::string& explained : stats.explained) text += name + ": " + explained;
    return text;
}

bool ImageToStandardOutput(const Options& options)
{
    // Either output may claim the standard output; the console then sends its reports to the error
    // output, so that text does not get mixed into the image.
    return (options.output && IsStandardStream(*options.output)) || (options.mask && IsStandardStream(*options.mask));
}

class Batch {
public:
    Batch(const Options& options, const Plan& plan)
        : options_(options), plan_(plan), console_(plan.jobs.size(), ImageToStandardOutput(options))
    {
    }

    int Run()
    {
        if (!options_.selection.chosen) console_.Warning(no_colour_warning);
        if (options_.output_dir) {
            // With an error code the call does not throw, and a folder that exists already is no
            // error. A failure ends the run before any INPUT is read.
            std::error_code error;
            fs::create_directories(*options_.output_dir, error);
            if (error) {
                console_.Error(DisplayName(*options_.output_dir) +
                               ": cannot create the folder: " + Sentence(error.message()));
                return 1;
            }
        }
        // The system may refuse threads (a limit on processes or memory): the INPUTs then wait
        // for the workers that did start.
        threads::Workers workers(std::max<std::size_t>(plan_.workers, 1) - 1, [this] { Work(); });
        // The calling thread is a worker too, hence one fewer was asked for and one is added here:
        // of 8 planned, 7 are started, and if 3 run the text says 4 of 8.
        if (!workers.Refusal().empty())
            console_.Warning("only " + std::to_string(workers.Running() + 1) + " of " + std::to_string(plan_.workers) +
                             " INPUTs can be processed at once: " + workers.Refusal());
        Work();
        // All jobs must be over before the progress line is removed and the failures are read.
        workers.Join();
        console_.Finish();
        return console_.Failures() > 0 || console_.OutputLost() ? 1 : 0;
    }

private:
    void Work()
    {
        // Reports that no one reads any more are no reason to go on.
        for (std::size_t i = next_job_++; i < plan_.jobs.size() && !console_.OutputLost(); i = next_job_++) {
            const Job& job = plan_.jobs[i];
            // Everything that may allocate is in the try: memory that runs out fails one INPUT.
            try {
                // A warning goes out at once; with --strict it fails the INPUT instead.
                const InputPhoto::Warn warn = [&](const std::string& text) {
                    // Thrown from inside the processing, this is meant to reach the catch below,
                    // which counts the INPUT as failed.
                    if (options_.strict) throw Exception(text);
                    console_.Warning(job.input, text);
                };
                console_.Started(job.name);
                const PhotoStats stats = ProcessPhoto(job, options_, plan_, warn);
                // Comes before Succeeded, so memory that runs out while the text is built makes
                // the INPUT a failure and does not count it twice.
                if (options_.stats || !options_.explain.empty()) console_.Report(ReportOf(job, options_, stats));
                // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a signed
                // 32-bit number holds.
                console_.Succeeded(std::uint64_t(stats.width) * std::uint64_t(stats.height));
            } catch (const std::exception& error) {
                console_.Failed(job.name, error);
            }
        }
    }

    // References only: the options and the plan must outlive the run.
    const Options& options_;
    const Plan& plan_;
    Console console_;
    // The increment is atomic, so no two threads get the same job; it may pass the number of jobs,
    // which each thread tests before use.
    std::atomic<std::size_t> next_job_{0};
};

}  // namespace

int RunBatch(const Options& options, const Plan& plan)
{
    return Batch(options, plan).Run();
}
