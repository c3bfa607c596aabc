// Go, Filter and Save for one INPUT, as the window does them, with the tool's options: band by
// band where no pixel depends on another row, else with the whole mask held as bits (and, for
// Filter, the photo at three bytes a pixel) within the size limit.
#pragma once

#include "tools/options/CommandLine.h"
#include "tools/run/InputPhoto.h"
#include "tools/run/Plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What --stats and --explain report of a photo.
struct PhotoStats {
    std::int32_t width = 0, height = 0;
    std::size_t in_range = 0, soft = 0;  // weight 255, and weights between 0 and 255
    bool feathered = false;              // with --feather
    std::string chosen;                  // the ranges as used, with the picked and sampled colours
    std::string chosen_options;          // with --keep, what it chose as options
    std::vector<std::string> explained;  // what --explain says of each point, in their order
};

// Writes the job's outputs, each only once whole. A warning goes to `warn`, which may raise to
// fail the INPUT. Raises Exception (and its kinds) or std::bad_alloc.
PhotoStats ProcessPhoto(const Job& job, const Options& options, const Plan& plan, const InputPhoto::Warn& warn);
