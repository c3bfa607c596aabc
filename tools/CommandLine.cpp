/*
 * Turns argv into Options, and raises UsageError with a message for the user when an argument
 * cannot be used. ParseCommandLine lets getopt_long split the arguments and converts each value as
 * it meets it, through ParseNumbers, ParseCount and ParseHexColour. Rules that tie options
 * together wait until the loop has ended, so they do not depend on the order in which options were
 * typed. Results go straight into the caller's Options, which may therefore be partly filled when
 * an exception leaves. The scan runs on getopt's global variables, so two calls must not overlap.
 */
#include "tools/CommandLine.h"

#include "files/FileData.h"
#include "tools/ImageFormats.h"
#include "tools/Platform.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

// Comma-separated integers, each within [low, high].
std::vector<std::int64_t> ParseNumbers(const std::string& option, const char* text, std::int64_t low, std::int64_t high)
{
    std::vector<std::int64_t> numbers;
    const std::string_view all(text);
    std::size_t start = 0;
    for (;;) {
        // Without a further comma find gives npos, which min turns into the end of the text, the
        // mark of the last piece. For "200,60" the pieces end at 3 and 6, and 6 is the size, so
        // the loop returns there.
        const std::size_t comma = std::min(all.find(',', start), all.size());
        const std::string_view piece = all.substr(start, comma - start);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars skips no blanks, takes no plus sign and stops quietly at the first character
        // it cannot use, so the end is checked too: "12x" parses as 12 but leaves end before the
        // x. A number too large for 64 bits is also refused here.
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
            throw UsageError(option + ": '" + std::string(piece) + "' is not a whole number");
        if (value < low || value > high) {
            throw UsageError(option + ": " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                             std::to_string(high));
        }
        numbers.push_back(value);
        if (comma == all.size()) return numbers;
        // After a trailing comma start equals the size, which substr still accepts; the empty
        // piece it gives is then refused.
        start = comma + 1;
    }
}

// Callers may index the result up to count - 1 without a test of their own. The range is checked
// before the count, so "--pick -1" is told about the range, not about the absent Y. `form` ends
// the sentence "takes ...".
std::vector<std::int64_t> ParseCount(const std::string& option, const char* text, std::size_t count, std::int64_t low,
                                     std::int64_t high, const char* form)
{
    std::vector<std::int64_t> numbers = ParseNumbers(option, text, low, high);
    if (numbers.size() != count) throw UsageError(option + " takes " + form);
    return numbers;
}

// #rrggbb, six hexadecimal digits.
std::optional<CentralColour> ParseHexColour(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    // Base 16 takes digits of either case but no 0x, and no sign because value is unsigned.
    // "#c83c28" gives 0xC83C28, split into 200, 60 and 40; six digits cannot exceed 24 bits, so
    // the parts need no range check.
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return CentralColour{static_cast<std::int32_t>(value >> 16), static_cast<std::int32_t>((value >> 8) & 255),
                         static_cast<std::int32_t>(value & 255)};
}

void CheckFormat(const std::string& option, const fs::path& file)
{
    if (!FormatOfName(file))
        throw UsageError(option + ": '" + DisplayName(file) + "' names no known format (.jpg, .jpeg or .png)");
}

// The option as the user wrote it, for messages.
std::string OptionName(char** argv)
{
    const std::string last = argv[optind - 1];
    // Without a '=' find gives npos and substr keeps the whole name; "--filter=yes" is reported as
    // "--filter".
    if (last.rfind("--", 0) == 0) return last.substr(0, last.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

Request ParseCommandLine(int argc, char** argv, Options& options)
{
    enum : int {
        // Codes for options without a letter start above the largest unsigned char, so none can
        // equal a letter in the switch below.
        hue_option = 256,
        min_saturation_option,
        feather_option,
        explain_option,
        strict_option,
        keep_metadata_option,
        auto_orient_option,
        sampling_option,
        max_megapixels_option,
    };
    // The fourth field is what getopt_long returns, so a long name and its letter end in the same
    // case, as do both spellings of colour. The row of nulls ends the table and must stay last. A
    // new letter must also go into the option string of the call, with a colon if it takes a
    // value.
    static const option long_options[] = {{"colour", required_argument, nullptr, 'c'},
                                          {"color", required_argument, nullptr, 'c'},
                                          {"thresholds", required_argument, nullptr, 't'},
                                          {"pick", required_argument, nullptr, 'p'},
                                          {"filter", no_argument, nullptr, 'f'},
                                          {"output", required_argument, nullptr, 'o'},
                                          {"mask", required_argument, nullptr, 'm'},
                                          {"output-dir", required_argument, nullptr, 'd'},
                                          {"masks", no_argument, nullptr, 'M'},
                                          {"jobs", required_argument, nullptr, 'j'},
                                          {"stats", no_argument, nullptr, 's'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {"hue", required_argument, nullptr, hue_option},
                                          {"min-saturation", required_argument, nullptr, min_saturation_option},
                                          {"feather", required_argument, nullptr, feather_option},
                                          {"explain", required_argument, nullptr, explain_option},
                                          {"strict", no_argument, nullptr, strict_option},
                                          {"keep-metadata", no_argument, nullptr, keep_metadata_option},
                                          {"auto-orient", no_argument, nullptr, auto_orient_option},
                                          {"quality", required_argument, nullptr, 'q'},
                                          {"sampling", required_argument, nullptr, sampling_option},
                                          {"max-megapixels", required_argument, nullptr, max_megapixels_option},
                                          {nullptr, 0, nullptr, 0}};
    constexpr std::int64_t int32_low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();

    bool colour_given = false, thresholds_given = false, jpeg_settings = false;
    // Held back until the loop ends: --hue replaces the whole range, so a minimum written into it
    // earlier would be lost.
    std::optional<int> min_saturation;
    Selection& selection = options.selection;
    optind = 1;
    // Silences getopt's own messages, as errors leave here as UsageError.
    opterr = 0;
    for (;;) {
        // The leading colon makes an absent value come back as ':' instead of '?', so that it gets
        // a message of its own.
        const int c = getopt_long(argc, argv, ":c:t:p:fo:m:d:Mj:shVq:", long_options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'c': {
            colour_given = true;
            if (optarg[0] == '#') {
                const auto colour = ParseHexColour(optarg);
                if (!colour) throw UsageError(std::string("--colour: '") + optarg + "' is not #rrggbb");
                selection.centre = *colour;
                break;
            }
            // The parts may lie outside 0..255; the limits only make sure that the casts to int32
            // lose nothing.
            const auto v = ParseCount("--colour", optarg, 3, int32_low, int32_high, "R,G,B");
            selection.centre = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                                static_cast<std::int32_t>(v[2])};
            break;
        }
        case 't': {
            auto v = ParseNumbers("--thresholds", optarg, 0, 255);
            if (v.size() == 1) v.assign(3, v[0]);
            if (v.size() != 3) throw UsageError("--thresholds takes R,G,B or one value for all three");
            selection.thresholds = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
            thresholds_given = true;
            break;
        }
        case 'p': {
            const auto v = ParseCount("--pick", optarg, 2, 0, int32_high, "X,Y");
            options.pick = PickedPixel{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1])};
            break;
        }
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
            // 0 cannot be asked for, as it is the default that stands for one worker per core.
            options.workers = static_cast<unsigned>(ParseCount("--jobs", optarg, 1, 1, 1024, "a number")[0]);
            break;
        case 's':
            options.stats = true;
            break;
        case hue_option: {
            // Both numbers share this limit, and the width gets its tighter one below: "20,200"
            // passes here and is refused for its width, while "20,400" already fails here.
            const auto v = ParseNumbers("--hue", optarg, 0, 359);
            if (v.size() > 2) throw UsageError("--hue takes H or H,W");
            if (v.size() == 2 && v[1] > 180)
                throw UsageError("--hue: width " + std::to_string(v[1]) + " is outside 0..180");
            // A fresh range keeps a repeated --hue from inheriting the earlier width: after "--hue
            // 20,30 --hue 50" the width is the default again.
            selection.hue = HueRange{};
            selection.hue->hue = static_cast<int>(v[0]);
            if (v.size() == 2) selection.hue->width = static_cast<int>(v[1]);
            break;
        }
        case min_saturation_option:
            min_saturation = static_cast<int>(ParseCount("--min-saturation", optarg, 1, 0, 100, "a number")[0]);
            break;
        case feather_option:
            selection.feather = static_cast<int>(ParseCount("--feather", optarg, 1, 0, 255, "a number")[0]);
            break;
        case explain_option: {
            const auto v = ParseCount("--explain", optarg, 2, 0, int32_high, "X,Y");
            options.explain = PickedPixel{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1])};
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
            // A flag is needed because the value cannot show whether the user gave it: 90 is also
            // the default.
            jpeg_settings = true;
            break;
        case sampling_option: {
            const std::string_view value(optarg);
            if (value != "444" && value != "422" && value != "420")
                throw UsageError("--sampling takes 444, 422 or 420");
            // stoi cannot fail, since the text is one of the three compared above.
            options.sampling = std::stoi(optarg);
            jpeg_settings = true;
            break;
        }
        case max_megapixels_option:
            options.max_megapixels = ParseCount("--max-megapixels", optarg, 1, 1, 1'000'000, "a number")[0];
            break;
        case 'h':
            // Returns at once, so later arguments are not looked at and the checks after the loop
            // do not run; a faulty option before it has already raised.
            return Request::help;
        case 'V':
            return Request::version;
        case ':':
            throw UsageError("option '" + OptionName(argv) + "' needs a value");
        default:
            // getopt gives the option's own code when a value came with one that takes none.
            if (const std::string_view given = argv[optind - 1];
                optopt != 0 && given.rfind("--", 0) == 0 && given.find('=') != std::string_view::npos)
                throw UsageError("option '" + OptionName(argv) + "' takes no value");
            throw UsageError("unknown option '" + OptionName(argv) + "'");
        }
    }

    // By default getopt_long has moved the arguments that are not options behind the others, so
    // inputs may stand between options.
    for (int i = optind; i < argc; ++i) options.inputs.push_back(platform::PathFromArgument(argv[i]));
    if (options.inputs.empty()) throw UsageError("no INPUT given");
    if (options.pick && colour_given) throw UsageError("--colour and --pick cannot be used together");
    // The flags are tested, not the values, because the selection gives no sign of whether its
    // colour and thresholds were typed or are defaults.
    if (selection.hue && (colour_given || thresholds_given)) {
        throw UsageError(std::string(thresholds_given ? "--thresholds" : "--colour") +
                         " and --hue are alternatives: give a colour and thresholds, or a hue range");
    }
    if (min_saturation) {
        if (!selection.hue) throw UsageError("--min-saturation needs --hue");
        selection.hue->min_saturation = *min_saturation;
    }
    const auto& output = options.output;
    const auto& mask = options.mask;
    if ((output || mask) && (options.inputs.size() > 1 || options.output_dir))
        throw UsageError("--output and --mask take a single INPUT and no --output-dir");
    if (options.masks && !options.output_dir) throw UsageError("--masks needs --output-dir");
    // --masks needs no mention here: the check above has made sure that it comes with
    // --output-dir.
    if (!output && !mask && !options.output_dir && !options.stats && !options.explain)
        throw UsageError("nothing to do: give --output, --mask, --output-dir, --stats or --explain");
    // One possible JPEG is enough: a JPEG name for --mask will do beside a PNG --output. With
    // --output-dir the check is skipped, as no output names are known at this point.
    if (jpeg_settings && !options.output_dir && !(output && IsJpegName(*output)) && !(mask && IsJpegName(*mask)))
        throw UsageError("--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written");
    if (output) CheckFormat("--output", *output);
    if (mask) CheckFormat("--mask", *mask);
    return Request::run;
}
