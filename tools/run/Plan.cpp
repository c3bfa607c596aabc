/*
 * Turns the parsed options into a Plan. MakePlan first has OutputsOf name and check the outputs of
 * each INPUT, so a clash or a refused destination raises before any job is returned. It then
 * collects the identities of the INPUTs, which ProcessPhoto compares with its outputs, and last
 * shares out cores and memory. That order matters, since the thread share and the default size
 * limit both follow from the number of workers.
 */
#include "tools/run/Plan.h"

#include "files/FileData.h"
#include "pipeline/ImageLimits.h"
#include "tools/report/Console.h"

#include <algorithm>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// -d's pictures are JPEG files unless --format says otherwise.
const char* PictureExtension(const Options& options)
{
    switch (options.stream_format.value_or(OutputFormat::jpeg)) {
    case OutputFormat::png:
        return ".png";
    case OutputFormat::webp:
        return ".webp";
    case OutputFormat::jpeg:
        break;
    }
    return ".jpg";
}

std::vector<Job> OutputsOf(const Options& options, bool output_is_terminal)
{
    std::vector<Job> jobs;
    // Shared by all INPUTs, so that a clash between the outputs of two different INPUTs is found
    // too.
    std::set<FilePlace> outputs;
    for (const fs::path& input : options.inputs) {
        Job job{input, InputName(input), {}, {}, {}};
        const auto planned = [&](const fs::path& file) { return OutputFile{file, FormatOfOutput(options, file)}; };
        if (options.output) job.picture_file = planned(*options.output);
        if (options.mask) job.mask_file = planned(*options.mask);
        if (options.preview) job.preview_file = planned(*options.preview);
        if (options.output_dir) {
            // Only the stem of the INPUT is kept: a/x.png gives x.jpg, x.mask.png and
            // x.preview.jpg in the folder.
            job.picture_file = planned(*options.output_dir / input.stem().concat(PictureExtension(options)));
            if (options.masks) job.mask_file = planned(*options.output_dir / input.stem().concat(".mask.png"));
            if (options.previews) job.preview_file = planned(*options.output_dir / input.stem().concat(".preview.jpg"));
        }
        for (const auto& file : {job.picture_file, job.mask_file, job.preview_file}) {
            if (!file) continue;
            if (IsStandardStream(file->path)) {
                // Binary on a terminal is noise at best, and may set it in a state of its own.
                if (output_is_terminal) {
                    throw UsageError(std::string(file->format == OutputFormat::png    ? "a PNG"
                                                 : file->format == OutputFormat::webp ? "a WebP"
                                                                                      : "a JPEG") +
                                     " image cannot go to the standard output, which is a terminal: "
                                     "redirect it to a file or a pipe");
                }
            } else if (!outputs.insert(PlaceOf(file->path)).second) {
                // With -d, a/x.jpg and b/x.png would both become x.jpg and end here, as would one
                // named output file for two INPUTs.
                throw UsageError("two outputs would be written to '" + DisplayName(file->path) + "'");
            } else {
                RefuseUnlessReplaceable(file->path);
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace

Plan MakePlan(const Options& options, bool output_is_terminal)
{
    Plan plan;
    plan.jobs = OutputsOf(options, output_is_terminal);
    // An INPUT without an identity is left out here and raises nothing.
    for (const Job& job : plan.jobs)
        if (auto identity = IsStandardStream(job.input) ? IdentityOfStandardInput() : IdentityOf(job.input))
            plan.inputs.insert(*identity);
    // hardware_concurrency may return 0 where the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    plan.workers = std::min<std::size_t>(options.workers ? options.workers : cores, plan.jobs.size());
    // With 8 cores and 3 jobs, 3 workers get 8 / 3 = 2 threads each; with 16 workers the share of
    // 0 is raised to 1. The inner max keeps an empty job list from dividing by zero.
    plan.photo_threads =
        static_cast<unsigned>(std::max<std::size_t>(cores / std::max<std::size_t>(plan.workers, 1), 1));
    plan.max_megapixels =
        options.max_megapixels.value_or(DefaultMaxMegapixels(plan.workers, HeldBytesPerPixel(options.filter)));
    return plan;
}
