// The command line of selkora-cli, turned into settings: the switches are read one by one
// (each as OptionTable.h declares it), then checked against each other. Neither looks at any
// file (see Plan.h for that).
#pragma once

#include "engine/selection/GreyRule.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/options/SelectionOptions.h"
#include "tools/options/UsageError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

// What shapes the hard mask's edge after the regions, in this order: grown or shrunk by a
// distance in pixels, then made soft over pixels (with the photo as its guide for --refine).
struct EdgeOptions {
    int grow = 0, shrink = 0;   // pixels; 0: no step
    int soften = 0;             // radius in pixels; 0: no step
    std::optional<int> refine;  // its radius; 0: from the photo's size

    bool Morphs() const { return grow > 0 || shrink > 0; }
    bool Softens() const { return soften > 0 || refine.has_value(); }
    bool Any() const { return Morphs() || Softens(); }
};

struct Options {
    SelectionOptions selection;  // the ranges kept and excluded, the feather, the seeds
    bool filter = false;
    GreyRule grey = GreyRule::average;  // of the pixels that are not kept, or only partly
    EdgeOptions edges;
    bool stats = false;
    std::vector<PickedPixel> explain;  // in the order given
    bool strict = false;               // warnings fail the INPUT
    bool keep_metadata = false;        // EXIF, ICC and XMP into JPEG outputs
    bool to_srgb = false;              // outputs converted to sRGB numbers, with no profile
    bool auto_orient = false;
    int quality = 90;
    bool lossless = false;                        // WebP outputs
    int sampling = 420;                           // 444, 422 or 420
    unsigned workers = 0;                         // 0: one per core
    std::optional<std::uint64_t> max_megapixels;  // none: from the memory and the jobs

    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output, mask, preview;  // for a single INPUT; "-": the standard output
    std::optional<OutputFormat> stream_format;  // --format: of the standard output, and of -d's pictures
    std::optional<std::filesystem::path> output_dir;
    bool masks = false, previews = false;  // with output_dir
};

// The format an output of the command line is written in: told by its name, or for the
// standard output by --format, JPEG by default.
OutputFormat FormatOfOutput(const Options& options, const std::filesystem::path& file);

enum class Request { run, help, version };

// The switches as given, each value read on its own; how they combine is not checked yet.
struct SwitchesRead {
    Request request = Request::run;  // --help or --version: the rest is left unread
    Options options;
    SelectionParser selection;
    bool jpeg_settings = false;             // --quality, --sampling or --keep-metadata given
    std::vector<std::string> edge_options;  // --grow, --shrink, --soften, --refine and --feather, as given
};

// Raises UsageError for an unknown option, a missing value or a value wrong in itself.
SwitchesRead ParseCommandLine(int argc, char** argv);

// The switches checked against each other, for a run. Raises UsageError.
Options CombinedOptions(SwitchesRead switches);
