/*
 * Turns the options into one job per INPUT, then derives the inputs' identities, the worker count
 * and the megapixel limit. The jobs come first, since the worker count is capped by their number
 * and the default limit is worked out from that count. Two outputs at one place are refused while
 * the jobs are being made.
 */
#include "tools/Plan.h"

#include "files/FileData.h"
#include "pipeline/ImageLimits.h"

#include <algorithm>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::vector<Job> OutputsOf(const Options& options)
{
    std::vector<Job> jobs;
    std::set<FilePlace> outputs;
    for (const fs::path& input : options.inputs) {
        Job job{input, options.output, options.mask, options.preview};
        if (options.output_dir) {
            job.picture_file = *options.output_dir / input.stem().concat(".jpg");
            if (options.masks) job.mask_file = *options.output_dir / input.stem().concat(".mask.png");
            if (options.previews) job.preview_file = *options.output_dir / input.stem().concat(".preview.jpg");
        }
        // With -d, a/x.jpg and b/x.jpg would both become x.jpg in the output directory, so the
        // second insert fails. The set spans all jobs, and also catches one job whose picture and
        // mask share a place.
        for (const auto& file : {job.picture_file, job.mask_file, job.preview_file}) {
            if (file && !outputs.insert(PlaceOf(*file)).second)
                throw UsageError("two outputs would be written to '" + DisplayName(*file) + "'");
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace

Plan MakePlan(const Options& options)
{
    Plan plan;
    plan.jobs = OutputsOf(options);
    for (const Job& job : plan.jobs)
        if (auto identity = IdentityOf(job.input)) plan.inputs.insert(*identity);
    // hardware_concurrency may return 0 when the count is unknown. With 8 cores, no --jobs and 3
    // inputs, 3 workers result.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    plan.workers = std::min<std::size_t>(options.workers ? options.workers : cores, plan.jobs.size());
    plan.max_megapixels =
        options.max_megapixels.value_or(DefaultMaxMegapixels(plan.workers, HeldBytesPerPixel(options.filter)));
    return plan;
}
