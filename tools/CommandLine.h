// The command line of selkora-cli, turned into settings. Parsing only reads the arguments and
// checks that the options agree with each other; it looks at no file (see Plan.h for that).
#pragma once

#include "engine/Selection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

struct PickedPixel {
    std::int32_t x = 0, y = 0;
};

struct Options {
    Selection selection;  // the colour box, or the hue range, and the feather
    std::optional<PickedPixel> pick;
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
    std::optional<std::filesystem::path> output, mask;  // for a single INPUT
    std::optional<std::filesystem::path> output_dir;
    bool masks = false;  // with output_dir
};

// The command line was wrong; the message says how.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Request { run, help, version };

// Raises UsageError.
Request ParseCommandLine(int argc, char** argv, Options& options);
