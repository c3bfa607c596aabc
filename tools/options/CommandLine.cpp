#include "tools/options/CommandLine.h"

#include "files/FileData.h"
#include "tools/options/ArgumentText.h"
#include "tools/options/OptionTable.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/platform/Platform.h"
#include "tools/report/Console.h"

#include <algorithm>
#include <getopt.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// getopt's code of an option: its letter, or one of its own past the letters.
constexpr int first_long_code = 256;

// The short-option string and the long-option table, made from the one table of options.
struct GetoptTables {
    std::string short_options = ":";  // ':' first: a missing value is told apart from an unknown option
    std::vector<option> long_options;

    GetoptTables()
    {
        const auto specs = OptionTable();
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const OptionSpec& declared = specs[i];
            const int code = declared.letter ? declared.letter : first_long_code + static_cast<int>(i);
            const int argument = !declared.value           ? no_argument
                                 : declared.value_optional ? optional_argument
                                                           : required_argument;
            if (declared.letter) short_options += std::string(1, declared.letter) + (declared.value ? ":" : "");
            long_options.push_back({declared.name, argument, nullptr, code});
            if (declared.alias) long_options.push_back({declared.alias, argument, nullptr, code});
        }
        long_options.push_back({nullptr, 0, nullptr, 0});
    }
};

const GetoptTables& Tables()
{
    static const GetoptTables tables;
    return tables;
}

const OptionSpec* SpecOf(int code)
{
    const auto specs = OptionTable();
    if (code >= first_long_code) {
        const auto index = static_cast<std::size_t>(code - first_long_code);
        return index < specs.size() ? &specs[index] : nullptr;
    }
    const auto declared =
        std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.letter == code; });
    return declared != specs.end() ? &*declared : nullptr;
}

// What getopt failed on, named as the user wrote it. optind is no guide to a short option: it
// stays on a group of them (-zf) until its last one, and has moved past a value taken from the
// next argument (-o -- -x.jpg). What does hold: a short option that getopt does not know is left
// in optopt, and a long option leaves optind just past it, with optopt 0 when unknown and its
// value otherwise.
std::string OptionError(char** argv)
{
    const std::string& short_options = Tables().short_options;
    const bool known = optopt > 255 || (optopt > 0 && optopt != ':' &&
                                        short_options.find(static_cast<char>(optopt)) != std::string::npos);
    const auto letter = [] { return Printable(std::string(1, static_cast<char>(optopt))); };
    if (optopt != 0 && !known) return "unknown option '-" + letter() + "'";
    const std::string_view given = argv[optind - 1];
    if (optopt == 0) return "unknown option '" + Printable(given.substr(0, given.find('='))) + "'";
    if (given.rfind("--", 0) != 0) return "option '-" + letter() + "' needs a value";
    const std::string_view name = given.substr(0, given.find('='));
    return "option '" + Printable(name) + (name.size() < given.size() ? "' takes no value" : "' needs a value");
}

bool IsWholeNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most one soft edge, and --feather, which grows by colour from the hard mask, not after a
// step that moved it.
void CheckEdgeOptions(const std::vector<std::string>& given)
{
    const auto has = [&](std::string_view name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    std::vector<std::string> soft;
    for (const char* name : {"--refine", "--soften", "--feather"})
        if (has(name)) soft.push_back(name);
    if (soft.size() > 1)
        throw UsageError(soft[0] + " and " + soft[1] + " cannot be given together: each makes the soft edge");
    if (has("--grow") && has("--shrink")) throw UsageError("--grow and --shrink cannot be given together");
    if (has("--feather") && (has("--grow") || has("--shrink")))
        throw UsageError(std::string(has("--grow") ? "--grow" : "--shrink") +
                         " and --feather cannot be given together: the feather follows colours, not distances; "
                         "use --soften or --refine after it");
}

// An object is its region cleaned of specks and holes, its edge refined with the photo as guide;
// an edge option given with it takes the place of that edge.
void ChooseKeepEdge(Options& options)
{
    options.filter = true;
    EdgeOptions& edges = options.edges;
    if (!edges.Any() && !options.selection.feather_given) edges.refine = 0;  // its radius from the photo's size
    std::string& text = options.selection.edge_options;
    for (const auto& [name, value] :
         {std::pair{" --grow ", edges.grow}, std::pair{" --shrink ", edges.shrink},
          std::pair{" --soften ", edges.soften}, std::pair{" --feather ", options.selection.feather}})
        if (value > 0) text.append(name).append(std::to_string(value));
    if (edges.refine) text += " --refine";
    if (edges.refine > 0) text.append(" ").append(std::to_string(*edges.refine));
}

void CheckFormat(const std::string& option, const fs::path& file)
{
    if (!IsStandardStream(file) && !FormatOfName(file))
        throw UsageError(option + ": '" + DisplayName(file) + "' names no known format (.jpg, .jpeg, .png or .webp)");
}

}  // namespace

OutputFormat FormatOfOutput(const Options& options, const fs::path& file)
{
    if (IsStandardStream(file)) return options.stream_format.value_or(OutputFormat::jpeg);
    return FormatOfName(file).value_or(OutputFormat::jpeg);
}

SwitchesRead ParseCommandLine(int argc, char** argv)
{
    const GetoptTables& tables = Tables();
    SwitchesRead read;
    optind = 0;  // 0, not 1: getopt forgets where it stood in an earlier command line
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv, tables.short_options.c_str(), tables.long_options.data(), nullptr);
        if (code == -1) break;
        const OptionSpec* declared = code == ':' || code == '?' ? nullptr : SpecOf(code);
        if (!declared) throw UsageError(OptionError(argv));
        const char* value = optarg;
        if (declared->value_optional && !value && optind < argc && IsWholeNumber(argv[optind])) value = argv[optind++];
        declared->take(read, std::string("--") + declared->name, value);
        if (read.request != Request::run) return read;
    }
    for (int i = optind; i < argc; ++i) read.options.inputs.push_back(platform::PathFromArgument(argv[i]));
    return read;
}

namespace {

std::string FirstContactText(const std::filesystem::path& input)
{
    const std::string name = Printable(input.string()), tool = program_name;
    const auto line = [&](const char* start, const std::string& options, const char* what) {
        return tool + ": " + start + " '" + tool + " " + options + " " + name + "' " + what + "\n";
    };
    return line("try", "--keep X,Y -o picture.jpg", "for the object at column X, row Y (or X%,Y%),") +
           line("or", "--pick X,Y --hue picked -o picture.jpg", "for that pixel's hue wherever it lies,") +
           line("or", "--keep X,Y -d out/", "for the picture in out/, of as many photos as given.");
}

}  // namespace

Options CombinedOptions(SwitchesRead switches)
{
    Options& options = switches.options;
    if (options.inputs.empty()) throw UsageError("no INPUT given");
    options.selection = switches.selection.Finish();
    if (std::any_of(options.selection.kept.begin(), options.selection.kept.end(),
                    [](const GivenRange& range) { return std::holds_alternative<GivenKeep>(range); }))
        ChooseKeepEdge(options);
    CheckEdgeOptions(switches.edge_options);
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
    if (options.stream_format && !picture_out && !mask_out && !options.output_dir)
        throw UsageError("--format is for what goes to the standard output (--output - or --mask -)");
    if (options.preview && IsStandardStream(*options.preview))
        throw UsageError("--preview writes a file, not the standard output");
    const bool nothing_to_do =
        !output && !mask && !options.preview && !options.output_dir && !options.stats && options.explain.empty();
    if (nothing_to_do && !options.selection.chosen) throw FirstContact(FirstContactText(options.inputs.front()));
    if (nothing_to_do)
        throw UsageError("nothing to do: give --output, --mask, --preview, --output-dir, --stats or --explain");
    const auto is = [&](const auto& file, OutputFormat format) {
        return file && FormatOfOutput(options, *file) == format;
    };
    // --quality is WebP's too; the other JPEG settings do no harm there.
    const auto lossy = [&](const auto& file) { return is(file, OutputFormat::jpeg) || is(file, OutputFormat::webp); };
    if (switches.jpeg_settings && !options.output_dir && !lossy(output) && !lossy(mask))
        throw UsageError("--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written");
    const bool webp_pictures = options.output_dir && options.stream_format == OutputFormat::webp;
    if (options.lossless && !webp_pictures && !is(output, OutputFormat::webp) && !is(mask, OutputFormat::webp) &&
        !is(options.preview, OutputFormat::webp))
        throw UsageError("--lossless is for WebP outputs, and none is written");
    if (output) CheckFormat("--output", *output);
    if (mask) CheckFormat("--mask", *mask);
    if (options.preview) CheckFormat("--preview", *options.preview);
    return std::move(options);
}
