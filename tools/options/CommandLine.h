// The command line of selkora-cli, turned into settings. Parsing only reads the arguments and
// checks that the options agree with each other; it looks at no file (see Plan.h for that).
#pragma once

#include "tools/outputs/ImageFormats.h"
#include "tools/options/SelectionOptions.h"
#include "tools/options/UsageError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

struct Options {
    SelectionOptions selection;  // the ranges kept and excluded, the feather, the seeds
    bool filter = false;
    bool stats = false;
    std::vector<PickedPixel> explain;  // in the order given
    bool strict = false;               // warnings fail the INPUT
    bool keep_metadata = false;        // EXIF, ICC and XMP into JPEG outputs
    bool auto_orient = false;
    int quality = 90;
    int sampling = 420;                           // 444, 422 or 420
    unsigned workers = 0;                         // 0: one per core
    std::optional<std::uint64_t> max_megapixels;  // none: from the memory and the jobs

    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output, mask, preview;  // for a single INPUT; "-": the standard output
    std::optional<ImageFormat> stream_format;                    // --format, of what goes to the standard output
    std::optional<std::filesystem::path> output_dir;
    bool masks = false, previews = false;  // with output_dir
};

// The format an output of the command line is written in: told by its name, or for the
// standard output by --format, JPEG by default.
ImageFormat FormatOfOutput(const Options& options, const std::filesystem::path& file);

enum class Request { run, help, version };

// Raises UsageError.
Request ParseCommandLine(int argc, char** argv, Options& options);
