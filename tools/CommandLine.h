// The command line of selkora-cli.
#pragma once

#include "engine/ColourRange.h"
#include "engine/HueRange.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct PickedPixel {
    std::int32_t x = 0, y = 0;
};

// What to do with one input: the files to write, if any.
struct Job {
    std::filesystem::path input;
    std::optional<std::filesystem::path> picture_file;
    std::optional<std::filesystem::path> mask_file;
};

struct Options {
    CentralColour centre;
    Thresholds thresholds{40, 40, 40};
    std::optional<PickedPixel> pick;
    std::optional<HueRange> hue;  // set: keep by hue instead of the colour box
    int feather = 0;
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
    std::optional<std::filesystem::path> output_dir;
    std::vector<Job> jobs;
};

// The command line was wrong; the message says how.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Request { run, help, version };

// Raises UsageError.
Request ParseCommandLine(int argc, char** argv, Options& options);

extern const char* const usage_text;

bool IsJpegName(const std::filesystem::path& file);
