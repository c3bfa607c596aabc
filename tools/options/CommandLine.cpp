#include "tools/options/CommandLine.h"

#include "files/FileData.h"
#include "tools/options/ArgumentText.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/platform/Platform.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <getopt.h>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

void CheckFormat(const std::string& option, const fs::path& file)
{
    if (!IsStandardStream(file) && !FormatOfName(file))
        throw UsageError(option + ": '" + DisplayName(file) + "' names no known format (.jpg, .jpeg or .png)");
}

constexpr const char* short_options = ":c:t:p:fo:m:d:Mj:shVq:";

// What getopt failed on, named as the user wrote it. optind is no guide to a short option: it
// stays on a group of them (-zf) until its last one, and has moved past a value taken from the
// next argument (-o -- -x.jpg). What does hold: a short option that getopt does not know is left
// in optopt, and a long option leaves optind just past it, with optopt 0 when unknown and its
// value otherwise.
std::string OptionError(char** argv)
{
    const bool known = optopt > 255 || (optopt > 0 && optopt != ':' && std::strchr(short_options, optopt));
    if (optopt != 0 && !known) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    const std::string_view given = argv[optind - 1];
    if (optopt == 0) return "unknown option '" + std::string(given.substr(0, given.find('='))) + "'";
    if (given.rfind("--", 0) != 0) return "option '-" + std::string(1, static_cast<char>(optopt)) + "' needs a value";
    const std::string name(given.substr(0, given.find('=')));
    return "option '" + name + (name.size() < given.size() ? "' takes no value" : "' needs a value");
}

}  // namespace

ImageFormat FormatOfOutput(const Options& options, const fs::path& file)
{
    if (IsStandardStream(file)) return options.stream_format.value_or(ImageFormat::jpeg);
    return FormatOfName(file).value_or(ImageFormat::jpeg);
}

Request ParseCommandLine(int argc, char** argv, Options& options)
{
    enum : int {
        explain_option = 256,
        strict_option,
        keep_metadata_option,
        auto_orient_option,
        sampling_option,
        max_megapixels_option,
        preview_option,
        previews_option,
        format_option,
    };
    static const std::vector<option> long_options = [] {
        std::vector<option> list = {{"filter", no_argument, nullptr, 'f'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"mask", required_argument, nullptr, 'm'},
                                    {"output-dir", required_argument, nullptr, 'd'},
                                    {"masks", no_argument, nullptr, 'M'},
                                    {"jobs", required_argument, nullptr, 'j'},
                                    {"stats", no_argument, nullptr, 's'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {"explain", required_argument, nullptr, explain_option},
                                    {"strict", no_argument, nullptr, strict_option},
                                    {"keep-metadata", no_argument, nullptr, keep_metadata_option},
                                    {"auto-orient", no_argument, nullptr, auto_orient_option},
                                    {"quality", required_argument, nullptr, 'q'},
                                    {"sampling", required_argument, nullptr, sampling_option},
                                    {"max-megapixels", required_argument, nullptr, max_megapixels_option},
                                    {"preview", required_argument, nullptr, preview_option},
                                    {"previews", no_argument, nullptr, previews_option},
                                    {"format", required_argument, nullptr, format_option}};
        for (const SelectionOption& o : SelectionOptionList())
            list.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.code});
        list.push_back({nullptr, 0, nullptr, 0});
        return list;
    }();
    constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();

    bool jpeg_settings = false;
    SelectionParser selection;
    optind = 1;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, short_options, long_options.data(), nullptr);
        if (c == -1) break;
        switch (c) {
        case 'f':
            options.filter = true;
            break;
        case 'o':
            options.output = platform::PathFromArgument(optarg);
            break;
        case 'm':
            options.mask = platform::PathFromArgument(optarg);
            break;
        case 'd':
            options.output_dir = platform::PathFromArgument(optarg);
            break;
        case 'M':
            options.masks = true;
            break;
        case 'j':
            options.workers = static_cast<unsigned>(ParseCount("--jobs", optarg, 1, 1, 1024, "a number")[0]);
            break;
        case 's':
            options.stats = true;
            break;
        case explain_option: {
            const auto v = ParseCount("--explain", optarg, 2, 0, int32_high, "X,Y");
            options.explain.push_back({static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1])});
            break;
        }
        case strict_option:
            options.strict = true;
            break;
        case keep_metadata_option:
            options.keep_metadata = jpeg_settings = true;
            break;
        case auto_orient_option:
            options.auto_orient = true;
            break;
        case 'q':
            options.quality = static_cast<int>(ParseCount("--quality", optarg, 1, 1, 100, "a number")[0]);
            jpeg_settings = true;
            break;
        case sampling_option: {
            const std::string_view value(optarg);
            if (value != "444" && value != "422" && value != "420")
                throw UsageError("--sampling takes 444, 422 or 420");
            options.sampling = std::stoi(optarg);
            jpeg_settings = true;
            break;
        }
        case preview_option:
            options.preview = platform::PathFromArgument(optarg);
            break;
        case previews_option:
            options.previews = true;
            break;
        case max_megapixels_option:
            options.max_megapixels = ParseCount("--max-megapixels", optarg, 1, 1, 1'000'000, "a number")[0];
            break;
        case format_option: {
            const std::string_view value(optarg);
            if (value != "jpeg" && value != "png") throw UsageError("--format takes jpeg or png");
            options.stream_format = value == "png" ? ImageFormat::png : ImageFormat::jpeg;
            break;
        }
        case 'h':
            return Request::help;
        case 'V':
            return Request::version;
        case ':':
            throw UsageError(OptionError(argv));
        default:
            if (selection.Take(c, optarg)) break;
            throw UsageError(OptionError(argv));
        }
    }

    for (int i = optind; i < argc; ++i) options.inputs.push_back(platform::PathFromArgument(argv[i]));
    if (options.inputs.empty()) throw UsageError("no INPUT given");
    options.selection = selection.Finish();
    const bool standard_input = std::any_of(options.inputs.begin(), options.inputs.end(), IsStandardStream);
    if (standard_input && (options.inputs.size() > 1 || options.output_dir))
        throw UsageError("'-', the standard input, is read as the one INPUT, with no --output-dir");
    const auto& output = options.output;
    const auto& mask = options.mask;
    if ((output || mask) && (options.inputs.size() > 1 || options.output_dir))
        throw UsageError("--output and --mask take a single INPUT and no --output-dir");
    if (options.preview && (options.inputs.size() > 1 || options.output_dir))
        throw UsageError("--preview takes a single INPUT and no --output-dir (there, --previews)");
    if (options.masks && !options.output_dir) throw UsageError("--masks needs --output-dir");
    if (options.previews && !options.output_dir) throw UsageError("--previews needs --output-dir");
    const bool picture_out = output && IsStandardStream(*output), mask_out = mask && IsStandardStream(*mask);
    if (picture_out && mask_out) throw UsageError("--output and --mask cannot both go to the standard output");
    if (options.stream_format && !picture_out && !mask_out)
        throw UsageError("--format is for what goes to the standard output (--output - or --mask -)");
    if (options.preview && IsStandardStream(*options.preview))
        throw UsageError("--preview writes a file, not the standard output");
    if (!output && !mask && !options.preview && !options.output_dir && !options.stats && options.explain.empty())
        throw UsageError("nothing to do: give --output, --mask, --preview, --output-dir, --stats or --explain");
    const auto jpeg = [&](const auto& file) { return file && FormatOfOutput(options, *file) == ImageFormat::jpeg; };
    if (jpeg_settings && !options.output_dir && !jpeg(output) && !jpeg(mask))
        throw UsageError("--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written");
    if (output) CheckFormat("--output", *output);
    if (mask) CheckFormat("--mask", *mask);
    if (options.preview) CheckFormat("--preview", *options.preview);
    return Request::run;
}
