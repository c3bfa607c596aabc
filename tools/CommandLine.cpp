#include "tools/CommandLine.h"

#include "files/FileData.h"
#include "tools/FileIdentity.h"
#include "tools/Platform.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <getopt.h>
#include <limits>
#include <set>

namespace fs = std::filesystem;

const char* const usage_text = R"(Usage: selkora-cli [options] INPUT...
Keeps one range of colours in JPEG photos and turns everything else grey.

A pixel is in range when its red, green and blue each lie within their threshold
of the central colour. The mask is white in range and black elsewhere; the
picture keeps the colour in range and is grey elsewhere.

Colour range:
  -c, --colour R,G,B       central colour, each any 32-bit integer (default
                           0,0,0), or '#rrggbb' in hexadecimal
  -t, --thresholds R,G,B   thresholds 0..255, or one value for all three
                           (default 40,40,40)
  -p, --pick X,Y           take the central colour (with --hue: the hue) from the
                           photo's pixel at column X, row Y (counted from 0, top
                           left, after --auto-orient)
  -f, --filter             clean the mask of specks and small holes first

Hue range, instead of the colour and thresholds:
      --hue H[,W]          keep the hues (HSV, degrees) within W of H, going round
                           at 360: H 0..359, W 0..180 (default 15)
      --min-saturation S   and only pixels of at least S per cent saturation
                           (HSV), 0..100 (default 20); greys are never kept

Soft edges:
      --feather D          a pixel whose largest excess over the range is e
                           levels (with --hue: degrees beyond W, or per-cent
                           points below S, whichever is larger) keeps the weight
                           1 - e/(D+1) of its colour when e <= D, and is grey
                           beyond; D 0..255, default 0 (the hard edge). The mask
                           becomes grey: its level is the weight in 255ths. With
                           --filter the clean-up decides on the hard mask, and
                           the soft edge grows from the region it keeps

Output for a single INPUT:
  -o, --output FILE        the picture: .jpg or .jpeg, written as the program
                           saves it (quality 90, 4:2:0: see JPEG outputs),
                           or .png (lossless)
  -m, --mask FILE          the mask: .png (8-bit grey, 255 in range, 0 out,
                           the weight with --feather), or .jpg or .jpeg

Output for any number of INPUTs, made in parallel:
  -d, --output-dir DIR     the picture of each INPUT as DIR/<name>.jpg, <name>
                           being the INPUT's file name without its extension
  -M, --masks              with -d, the masks too, as DIR/<name>.mask.png
  -j, --jobs N             INPUTs processed at once (default: one per core)

Limits:
      --max-megapixels N   refuse images of more than N megapixels where whole
                           images are held in memory (--pick, --filter,
                           --auto-orient on a turned photo, progressive files);
                           the default shares half of the memory among the
                           INPUTs processed at once

JPEG outputs:
  -q, --quality N          quality 1..100 (default 90)
      --sampling 444|422|420
                           chroma sampling (default 420)
      --keep-metadata      copy the INPUT's EXIF, ICC profile and XMP markers
                           unchanged into each JPEG output, after its JFIF
                           marker

      --auto-orient        turn the pixels as the INPUT's EXIF orientation says,
                           for every output; a kept EXIF block then says
                           orientation 1

  -s, --stats              print each INPUT's size, how many pixels are in range,
                           and the central colour (or hue) used, in the form
                           that --colour (or --hue) takes
      --explain X,Y        print why the pixel at column X, row Y is kept or not:
                           its colour, each channel's distance against its
                           threshold (or its hue and saturation), its weight
      --strict             a warning about damaged data fails the INPUT
  -h, --help               show this help and exit
  -V, --version            show the version and exit

Input files are never overwritten, and an output file is either written whole
or not at all. One INPUT that fails does not stop the others. An INPUT with
damaged data that can still be decoded gets a warning and succeeds, unless
--strict is given.

Exit status: 0 when every INPUT succeeded, 1 when any failed, 2 for a usage
error.
)";

namespace {

// Comma-separated integers, each within [low, high].
std::vector<std::int64_t> ParseNumbers(const std::string& option, const char* text, std::int64_t low, std::int64_t high)
{
    std::vector<std::int64_t> numbers;
    const std::string_view all(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(all.find(',', start), all.size());
        const std::string_view piece = all.substr(start, comma - start);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
            throw UsageError(option + ": '" + std::string(piece) + "' is not a whole number");
        if (value < low || value > high) {
            throw UsageError(option + ": " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                             std::to_string(high));
        }
        numbers.push_back(value);
        if (comma == all.size()) return numbers;
        start = comma + 1;
    }
}

std::vector<std::int64_t> ParseCount(const std::string& option, const char* text, std::size_t count, std::int64_t low,
                                     std::int64_t high, const char* form)
{
    std::vector<std::int64_t> numbers = ParseNumbers(option, text, low, high);
    if (numbers.size() != count) throw UsageError(option + " takes " + form);
    return numbers;
}

std::string LowerExtension(const fs::path& file)
{
    std::string extension = DisplayName(file.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// #rrggbb, six hexadecimal digits.
std::optional<CentralColour> ParseHexColour(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return CentralColour{static_cast<std::int32_t>(value >> 16), static_cast<std::int32_t>((value >> 8) & 255),
                         static_cast<std::int32_t>(value & 255)};
}

void CheckFormat(const std::string& option, const fs::path& file)
{
    if (!IsJpegName(file) && LowerExtension(file) != ".png")
        throw UsageError(option + ": '" + DisplayName(file) + "' names no known format (.jpg, .jpeg or .png)");
}

// The option as the user wrote it, for messages.
std::string OptionName(char** argv)
{
    const std::string last = argv[optind - 1];
    if (last.rfind("--", 0) == 0) return last.substr(0, last.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

bool IsJpegName(const fs::path& file)
{
    const std::string extension = LowerExtension(file);
    return extension == ".jpg" || extension == ".jpeg";
}

Request ParseCommandLine(int argc, char** argv, Options& options)
{
    enum : int {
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

    bool colour_given = false, thresholds_given = false, masks = false, jpeg_settings = false;
    std::optional<int> min_saturation;
    std::optional<fs::path> output, mask;
    optind = 1;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":c:t:p:fo:m:d:Mj:shVq:", long_options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'c': {
            colour_given = true;
            if (optarg[0] == '#') {
                const auto colour = ParseHexColour(optarg);
                if (!colour) throw UsageError(std::string("--colour: '") + optarg + "' is not #rrggbb");
                options.centre = *colour;
                break;
            }
            const auto v = ParseCount("--colour", optarg, 3, int32_low, int32_high, "R,G,B");
            options.centre = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                              static_cast<std::int32_t>(v[2])};
            break;
        }
        case 't': {
            auto v = ParseNumbers("--thresholds", optarg, 0, 255);
            if (v.size() == 1) v.assign(3, v[0]);
            if (v.size() != 3) throw UsageError("--thresholds takes R,G,B or one value for all three");
            options.thresholds = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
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
            output = platform::PathFromArgument(optarg);
            break;
        case 'm':
            mask = platform::PathFromArgument(optarg);
            break;
        case 'd':
            options.output_dir = platform::PathFromArgument(optarg);
            break;
        case 'M':
            masks = true;
            break;
        case 'j':
            options.workers = static_cast<unsigned>(ParseCount("--jobs", optarg, 1, 1, 1024, "a number")[0]);
            break;
        case 's':
            options.stats = true;
            break;
        case hue_option: {
            const auto v = ParseNumbers("--hue", optarg, 0, 359);
            if (v.size() > 2) throw UsageError("--hue takes H or H,W");
            if (v.size() == 2 && v[1] > 180)
                throw UsageError("--hue: width " + std::to_string(v[1]) + " is outside 0..180");
            options.hue = HueRange{};
            options.hue->hue = static_cast<int>(v[0]);
            if (v.size() == 2) options.hue->width = static_cast<int>(v[1]);
            break;
        }
        case min_saturation_option:
            min_saturation = static_cast<int>(ParseCount("--min-saturation", optarg, 1, 0, 100, "a number")[0]);
            break;
        case feather_option:
            options.feather = static_cast<int>(ParseCount("--feather", optarg, 1, 0, 255, "a number")[0]);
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
        case max_megapixels_option:
            options.max_megapixels = ParseCount("--max-megapixels", optarg, 1, 1, 1'000'000, "a number")[0];
            break;
        case 'h':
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

    std::vector<fs::path> inputs;
    for (int i = optind; i < argc; ++i) inputs.push_back(platform::PathFromArgument(argv[i]));
    if (inputs.empty()) throw UsageError("no INPUT given");
    if (options.pick && colour_given) throw UsageError("--colour and --pick cannot be used together");
    if (options.hue && (colour_given || thresholds_given)) {
        throw UsageError(std::string(thresholds_given ? "--thresholds" : "--colour") +
                         " and --hue are alternatives: give a colour and thresholds, or a hue range");
    }
    if (min_saturation) {
        if (!options.hue) throw UsageError("--min-saturation needs --hue");
        options.hue->min_saturation = *min_saturation;
    }
    if ((output || mask) && (inputs.size() > 1 || options.output_dir))
        throw UsageError("--output and --mask take a single INPUT and no --output-dir");
    if (masks && !options.output_dir) throw UsageError("--masks needs --output-dir");
    if (!output && !mask && !options.output_dir && !options.stats && !options.explain)
        throw UsageError("nothing to do: give --output, --mask, --output-dir, --stats or --explain");
    if (jpeg_settings && !options.output_dir && !(output && IsJpegName(*output)) && !(mask && IsJpegName(*mask)))
        throw UsageError("--quality, --sampling and --keep-metadata are for JPEG outputs, and none is written");
    if (output) CheckFormat("--output", *output);
    if (mask) CheckFormat("--mask", *mask);

    // Two names of one file, by any spelling or link, are one output.
    std::set<FilePlace> outputs;
    for (const fs::path& input : inputs) {
        Job job{input, output, mask};
        if (options.output_dir) {
            job.picture_file = *options.output_dir / input.stem().concat(".jpg");
            if (masks) job.mask_file = *options.output_dir / input.stem().concat(".mask.png");
        }
        for (const auto& file : {job.picture_file, job.mask_file}) {
            if (file && !outputs.insert(PlaceOf(*file)).second)
                throw UsageError("two outputs would be written to '" + DisplayName(*file) + "'");
        }
        options.jobs.push_back(std::move(job));
    }
    return Request::run;
}
