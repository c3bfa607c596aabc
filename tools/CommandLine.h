// The command line of selkora-cli, turned into settings. Parsing only reads the arguments and
// checks that the options agree with each other; it looks at no file (see Plan.h for that).
#pragma once

#include "tools/SelectionOptions.h"
#include "tools/UsageError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

struct Options {
    SelectionOptions selection;  // the ranges kept and excluded, the feather, the seeds
    bool filter = false;
    bool stats = false;
    std::optional<PickedPixel> explain;
    bool strict = false;         // warnings fail the INPUT
    bool keep_metadata = false;  // EXIF, ICC and XMP into JPEG outputs
    bool auto_orient = false;
    int quality = 90;
    int sampling = 420;                           // 444, 422 or 420
    unsigned workers = 0;                         // 0: one per core
    std::optional<std::uint64_t> max_megapixels;  // none: from the memory and the jobs

    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output, mask, preview;  // for a single INPUT
    std::optional<std::filesystem::path> output_dir;
    bool masks = false, previews = false;  // with output_dir
};

enum class Request { run, help, version };

// Raises UsageError.
Request ParseCommandLine(int argc, char** argv, Options& options);
