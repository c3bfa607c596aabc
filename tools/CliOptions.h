// The command line of selkora-cli.
#pragma once

#include "ColourRange.h"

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
    bool filter = false;
    bool stats = false;
    unsigned workers = 0;  // 0: one per core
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
