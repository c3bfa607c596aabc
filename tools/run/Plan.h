// What a run will do, worked out from the options before any photo is read: the files that each
// INPUT makes, the INPUTs no output may overwrite, and how many INPUTs go at once within how
// much memory.
#pragma once

#include "tools/options/CommandLine.h"
#include "files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <set>
#include <vector>

// One INPUT and the files to write from it, if any.
struct Job {
    std::filesystem::path input;
    std::string name;  // as the tool's lines name it, made before memory may run short
    std::optional<OutputFile> picture_file;
    std::optional<OutputFile> mask_file;
    std::optional<OutputFile> preview_file;
};

struct Plan {
    std::vector<Job> jobs;
    std::set<FileIdentity> inputs;     // the INPUTs that exist, by identity
    std::size_t workers = 1;           // INPUTs processed at once
    unsigned photo_threads = 1;        // the threads that decode one of them: the cores it has a share of
    std::uint64_t max_megapixels = 0;  // for images held whole
};

// Raises UsageError when two outputs would be one file, by any spelling or link, or when the
// standard output that an image would go to is a terminal (as `output_is_terminal` says);
// EFCreateError when an output names a folder, a pipe, a device or a socket, which no output
// may replace.
Plan MakePlan(const Options& options, bool output_is_terminal);
