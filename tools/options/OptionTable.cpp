/*
 * Turns the text of each switch into settings through one table, in which an entry joins an
 * option's names and help to a small function that stores its value in SwitchesRead. What chooses
 * pixels goes to the parser in read.selection, which holds its ranges back until they can be
 * settled together; the rest sets fields of read.options at once. A value is judged here only on
 * its own, by its range or against a few words. Notes such as edge_options, jpeg_settings and
 * feather_given keep which switches were given, for the checks of combinations that come after all
 * are read.
 */
#include "tools/options/OptionTable.h"

#include "tools/options/ArgumentText.h"
#include "tools/options/CommandLine.h"
#include "tools/platform/Platform.h"

#include <iterator>
#include <limits>
#include <string_view>

namespace {

// Reads one whole number between low and high for a switch that takes a single value. The bounds
// are ints, so a number within them survives the cast back to int. The value has to be real text:
// --refine, whose value may be left out, puts "0" in its place before it comes here.
int Number(const std::string& option, const char* value, int low, int high)
{
    return static_cast<int>(ParseCount(option, value, 1, low, high, "a number")[0]);
}

using G = OptionGroup;
using R = SwitchesRead;
using Name = const std::string&;

// An option that shapes the edge, noted so that the ones that exclude each other are told.
int EdgeNumber(R& read, Name option, const char* value, int low, int high)
{
    // The name is noted whatever the number turns out to be: --grow 0 counts as given, although
    // EdgeOptions takes 0 for no step. A switch given twice is noted twice, while its setting
    // keeps the last number.
    read.edge_options.push_back(option);
    return Number(option, value, low, high);
}

// An entry fills OptionSpec's fields in order; the last two, alias and value_optional, are written
// only where they differ from their defaults, so --refine has to spell out a nullptr alias to
// reach value_optional. The functions capture nothing, which is what lets a lambda become the
// plain pointer in take: all they work on comes through their arguments. Given again, a switch
// overwrites a plain setting, but adds to the ranges, the seeds and the --explain points. Entries
// of one group stand together, since the table's order is the order of --help.
const OptionSpec table[] = {
    {"keep", 'k', "X,Y", G::the_object,
     "the object at column X, row Y (or X%,Y%): a hue range chosen from the pixels round the point, which holds "
     "through light and shade (its width from how their hues spread, a floor at 40 % of their saturation; a box of "
     "colours for a grey object), only the region that holds the point (--connected), cleaned (--filter), its edge "
     "refined with the photo as its guide (--refine). --hue, --min-saturation, --thresholds, --delta-e (a colour "
     "range round the point's median instead) given with it hold over what it chose, and --grow, --shrink, --soften, "
     "--refine R or --feather over its edge; --stats prints the choice as options",
     [](R& r, Name o, const char* v) { r.selection.AddKeep(o, v); }},

    {"colour", 'c', "R,G,B[/T]", G::colour_ranges,
     "a central colour, each channel any 32-bit integer, or '#rrggbb' in hexadecimal; after a slash, thresholds of "
     "its own (T, or R,G,B) instead of --thresholds. Without any of --colour, --pick, --sample or --hue: the colour "
     "0,0,0 (black, as in the window), with a warning",
     [](R& r, Name o, const char* v) { r.selection.AddColour(o, v, false); }, "color"},
    {"thresholds", 't', "R,G,B", G::colour_ranges, "thresholds 0..255, or one value for all three (default 40,40,40)",
     [](R& r, Name o, const char* v) { r.selection.SetThresholds(o, v); }},
    {"pick", 'p', "X,Y[,R][/T]", G::colour_ranges,
     "the colour of the photo's pixel at column X, row Y (counted from 0, top left, after --auto-orient); with R, "
     "each channel's median over the square of side 2R+1 round it, cut at the photo's edges. Every point (--keep, "
     "--pick, "
     "--seed, --explain) may be given in per cent of the width and height, X%,Y%: the nearest pixel, 100% "
     "being the last one (width-1)",
     [](R& r, Name o, const char* v) { r.selection.AddPick(o, v); }},
    {"sample", 0, "X0,Y0,X1,Y1[/T]", G::colour_ranges,
     "each channel's median over the area from column X0 and row Y0 up to, not including, column X1 and row Y1 (in "
     "per cent, edges between pixels: 0%,0%,100%,100% is the whole photo), and "
     "thresholds that cover its colours but the 2 % farthest out on each side: from the median to the 2nd and to "
     "the 98th percentile, the larger, so that a stray pixel sets no threshold; unless given after a slash or by "
     "--thresholds (with --delta-e, its E). --stats prints the range in the form --colour takes back",
     [](R& r, Name o, const char* v) { r.selection.AddSample(o, v); }},
    {"exclude", 0, "R,G,B[/T]", G::colour_ranges, "a colour range whose pixels are grey whatever else keeps them",
     [](R& r, Name o, const char* v) { r.selection.AddColour(o, v, true); }},
    {"delta-e", 0, "E", G::colour_ranges,
     "every colour range keeps the colours whose CIEDE2000 difference from its colour (both in CIE L*a*b*, from "
     "the colour shown, under the D65 white) is at most E, 0..200, instead of a box of thresholds; /E after a colour "
     "gives it a "
     "limit of its own. With --pick R and --sample, the colour is the one nearest the median in L*a*b*",
     [](R& r, Name o, const char* v) { r.selection.Settings().delta_e = ParseDecimal(o, v, 0, 200, ""); }},
    {"filter", 'f', nullptr, G::colour_ranges, "clean the mask of specks and small holes first",
     [](R& r, Name, const char*) { r.options.filter = true; }},
    {"connected", 0, nullptr, G::colour_ranges,
     "keep only the kept regions that hold a seed: the --pick pixels, and --seed; regions touch through the eight "
     "pixels round each pixel. Without --filter it holds the mask as bits, and reads the photo twice only with "
     "--feather or where a region runs far down before it reaches a seed",
     [](R& r, Name, const char*) { r.selection.Settings().connected = true; }},
    {"seed", 0, "X,Y", G::colour_ranges, "one more seed for --connected; a seed must lie on a pixel that is kept",
     [](R& r, Name o, const char* v) { r.selection.AddSeed(o, v); }},

    {"hue", 0, "H[,W]", G::hue_ranges,
     "keep the hues (HSV, degrees) within W of H, going round at 360: H 0..359, W 0..180 (default 15); 'picked' "
     "for H takes the hue of the --pick pixel (a pick whose range leaves its own pixel out fails); a hue typed "
     "beside --pick is refused",
     [](R& r, Name o, const char* v) { r.selection.AddHue(o, v, false); }},
    {"exclude-hue", 0, "H[,W]", G::hue_ranges, "a hue range whose pixels are grey",
     [](R& r, Name o, const char* v) { r.selection.AddHue(o, v, true); }},
    {"min-saturation", 0, "S", G::hue_ranges,
     "and only pixels of at least S per cent saturation (HSV), 0..100 (default 20); greys are never in a hue range",
     [](R& r, Name o, const char* v) { r.selection.SetMinSaturation(Number(o, v, 0, 100)); }},

    {"feather", 0, "D", G::soft_edges,
     "a pixel whose largest excess over a range is e levels (with --hue: degrees beyond W, or per-cent points below "
     "S, whichever is larger; with --delta-e: its difference beyond E) gets the weight 1 - e/(D+1) from it when e "
     "<= D, and 0 beyond; D 0..255, default 0 (the hard edge). A pixel keeps the largest weight of the kept ranges, "
     "times 1 - the largest weight of the excluded ranges: the weight of its colour in the picture, blended with "
     "its grey value. The mask becomes grey: its level is the weight in 255ths. With --filter or --connected the "
     "region is found on the hard mask, and the soft edge grows from it; with --connected, only within a bound: the "
     "longer side / 300 pixels, at least 4 (20 for 6000 x 4000)",
     [](R& r, Name o, const char* v) {
         // The feather is a setting of the selection and not of EdgeOptions, yet it is read
         // through EdgeNumber, so that its name is noted beside --soften and --refine, which it
         // excludes. Its number counts colour levels, degrees or per-cent points, not pixels,
         // hence the limit of 255 where its neighbours allow 1000.
         r.selection.Settings().feather = EdgeNumber(r, o, v, 0, 255);
         // 0 is also the default, so the number alone could not tell --feather 0 from no --feather
         // at all; this flag can.
         r.selection.Settings().feather_given = true;
     }},
    {"grow", 0, "N", G::soft_edges,
     "after --filter and --connected, keep also every pixel within N pixels (Euclidean distance) of a kept one, "
     "0..1000",
     [](R& r, Name o, const char* v) { r.options.edges.grow = EdgeNumber(r, o, v, 0, 1000); }},
    {"shrink", 0, "N", G::soft_edges,
     "after --filter and --connected, keep only the kept pixels with no pixel that is not kept within N pixels "
     "(Euclidean distance; the border does not eat into a region), 0..1000",
     [](R& r, Name o, const char* v) { r.options.edges.shrink = EdgeNumber(r, o, v, 0, 1000); }},
    {"soften", 0, "R", G::soft_edges,
     "blur the edge of the hard mask (after --grow or --shrink) over R pixels, 0..1000, close to a Gaussian of "
     "standard deviation R/2.5: no weight above 0 lies farther than R pixels across or down from a kept pixel",
     [](R& r, Name o, const char* v) { r.options.edges.soften = EdgeNumber(r, o, v, 0, 1000); }},
    {"refine", 0, "[R]", G::soft_edges,
     "make the edge of the hard mask (after --grow or --shrink) soft where the photo's own edges are (hair, fur, a "
     "blurred outline): a filter guided by the photo's colours over windows of radius R pixels, 1..100; by default "
     "the longer side / 750, at least 4 (8 for 6000 x 4000). Its weights between 0 and 255 lie within 3R pixels of the "
     "hard edge for an even R, 4R for an odd one. Only one of --refine, --soften and --feather",
     [](R& r, Name o, const char* v) {
         // Three cases stay apart: without --refine the optional is empty, a bare --refine stores
         // 0, and --refine 8 stores 8. The low bound moves with v: it is 1 for typed text, so that
         // --refine=0 is refused and cannot pass for the bare form, and 0 for the "0" that stands
         // in when v is null. EdgeOptions::Softens asks has_value(), so the stored 0 still counts
         // as a step that softens.
         r.options.edges.refine = EdgeNumber(r, o, v ? v : "0", v ? 1 : 0, 100);  // 0: from the photo's size
     },
     nullptr, true},

    {"grey", 0, "average|luma|luma709", G::soft_edges,
     "how the grey of a pixel that is not kept (or partly, with --feather) is made: the mean of red, green and blue "
     "(average, the default, as in the window), or the luma of Rec. 601 (luma: 0.299, 0.587, 0.114) or of Rec. 709 "
     "(luma709: 0.2126, 0.7152, 0.0722), rounded",
     [](R& r, Name o, const char* v) {
         // As a string_view the value is compared by its characters, where == on two char pointers
         // would compare addresses. The match is exact, so Luma with a capital is refused.
         const std::string_view value(v);
         if (value != "average" && value != "luma" && value != "luma709")
             throw UsageError(o + " takes average, luma or luma709");
         // Other words were refused above, so what is neither luma nor luma709 here can only be
         // average. A new rule has to be added to the check as well as to this choice, or it would
         // either be refused or end up as average.
         r.options.grey = value == "luma" ? GreyRule::luma : value == "luma709" ? GreyRule::luma709 : GreyRule::average;
     }},

    {"output", 'o', "FILE", G::single_output,
     "the picture: .jpg or .jpeg, written as the program saves it (quality 90, 4:2:0: see JPEG outputs), .png "
     "(lossless), or .webp (lossy at --quality, or --lossless; with the INPUT's ICC profile). A transparent "
     "INPUT is seen and written to JPEG over white; a PNG or WebP picture keeps the alpha of its kept pixels",
     [](R& r, Name, const char* v) { r.options.output = platform::PathFromArgument(v); }},
    {"mask", 'm', "FILE", G::single_output,
     "the mask: .png (grey, 255 in range, 0 out, stored in one bit a pixel; in 8 bits with --feather, the weight), "
     "or .jpg or .jpeg, or .webp (lossless)",
     [](R& r, Name, const char* v) { r.options.mask = platform::PathFromArgument(v); }},
    {"preview", 0, "FILE", G::single_output,
     "to look at: the picture and the photo side by side, scaled down to at most 2048 pixels wide in all, the edge "
     "of the kept region drawn in a colour that stands out on the kept colour and on the grey, each half labelled "
     "where large enough; .jpg, .jpeg, .png or .webp",
     [](R& r, Name, const char* v) { r.options.preview = platform::PathFromArgument(v); }},
    {"format", 0, "jpeg|png|webp", G::single_output,
     "the format of an image written to the standard output (FILE '-' for --output or --mask), JPEG by default; "
     "never to a terminal. With --output-dir, the pictures' format, and their extension",
     [](R& r, Name o, const char* v) {
         const std::string_view value(v);
         // The word names a format, not an extension: jpg is refused here, although a file name
         // may end in .jpg.
         if (value != "jpeg" && value != "png" && value != "webp") throw UsageError(o + " takes jpeg, png or webp");
         // The optional is filled even for jpeg, so a format that was asked for stays distinct
         // from none given, where the default applies. After the check above, the last branch is
         // reached by jpeg alone.
         r.options.stream_format = value == "png"    ? OutputFormat::png
                                   : value == "webp" ? OutputFormat::webp
                                                     : OutputFormat::jpeg;
     }},

    {"output-dir", 'd', "DIR", G::many_outputs,
     "the picture of each INPUT as DIR/<name>.jpg (.png or .webp with --format), <name> being the INPUT's file "
     "name without its extension",
     [](R& r, Name, const char* v) { r.options.output_dir = platform::PathFromArgument(v); }},
    {"masks", 'M', nullptr, G::many_outputs, "with -d, the masks too, as DIR/<name>.mask.png",
     [](R& r, Name, const char*) { r.options.masks = true; }},
    {"previews", 0, nullptr, G::many_outputs, "with -d, the previews too, as DIR/<name>.preview.jpg",
     [](R& r, Name, const char*) { r.options.previews = true; }},
    {"jobs", 'j', "N", G::many_outputs, "INPUTs processed at once (default: one per core)",
     [](R& r, Name o, const char* v) { r.options.workers = static_cast<unsigned>(Number(o, v, 1, 1024)); }},

    {"max-megapixels", 0, "N", G::limits,
     "refuse images of more than N megapixels where whole images are held in memory (--filter, --connected, "
     "--auto-orient on a turned photo, progressive files); the default shares half of the memory among the INPUTs "
     "processed at once",
     [](R& r, Name o, const char* v) { r.options.max_megapixels = Number(o, v, 1, 1'000'000); }},

    {"quality", 'q', "N", G::jpeg_outputs, "quality 1..100 (default 90), of WebP outputs too",
     [](R& r, Name o, const char* v) {
         // One quality serves JPEG and lossy WebP alike, so the last --quality on the command line
         // holds for both.
         r.options.quality = Number(o, v, 1, 100);
         // Notes that the switch was given, which the number cannot show: --quality 90 stores the
         // default again. --sampling and --keep-metadata set the same flag; --lossless, which
         // concerns WebP, leaves it alone.
         r.jpeg_settings = true;
     }},
    {"sampling", 0, "444|422|420", G::jpeg_outputs, "chroma sampling (default 420)",
     [](R& r, Name o, const char* v) {
         const std::string_view value(v);
         // The spelling is checked as text because std::stoi stops at the first character that is
         // no digit: alone, it would read 4 from 4:2:0 and 420 from 420x, and accept both.
         if (value != "444" && value != "422" && value != "420") throw UsageError(o + " takes 444, 422 or 420");
         // The text is one of three short numbers by now, so std::stoi cannot throw its own
         // invalid_argument or out_of_range, which a handler for UsageError would not catch. The
         // digits become the number as they stand: "422" is stored as 422.
         r.options.sampling = std::stoi(v);
         r.jpeg_settings = true;
     }},
    {"keep-metadata", 0, nullptr, G::jpeg_outputs,
     "copy the INPUT's EXIF, ICC profile and XMP markers unchanged into each JPEG output, after its JFIF marker",
     [](R& r, Name, const char*) { r.options.keep_metadata = r.jpeg_settings = true; }},

    {"lossless", 0, nullptr, G::jpeg_outputs, "WebP pictures and previews lossless",
     [](R& r, Name, const char*) { r.options.lossless = true; }},

    {"auto-orient", 0, nullptr, G::orientation,
     "turn the pixels as the INPUT's EXIF orientation says, for every output; a kept EXIF block then says "
     "orientation 1. Without it or --keep-metadata, an INPUT that viewers show turned gets a warning",
     [](R& r, Name, const char*) { r.options.auto_orient = true; }},

    {"to-srgb", 0, nullptr, G::colours,
     "convert the outputs of a photo with a colour profile to sRGB numbers (relative colorimetric), and write no "
     "profile, for places that do not manage colour",
     [](R& r, Name, const char*) { r.options.to_srgb = true; }},

    {"stats", 's', nullptr, G::reports,
     "print each INPUT's size, how many pixels are in range, and the central colour (or hue) used, in the form that "
     "--colour (or --hue) takes, with the thresholds or limit after a slash where they are not those of "
     "--thresholds or --delta-e; with several ranges, each after \"kept\" or \"excluded\"",
     [](R& r, Name, const char*) { r.options.stats = true; }},
    {"explain", 0, "X,Y", G::reports,
     "print why the pixel at column X, row Y is kept or not: its colour and, for each range, each channel's "
     "distance against its threshold (or its hue and saturation, or its difference), the ranges that decide it, "
     "whether its region holds a seed, and its weight; give it again for more pixels",
     [](R& r, Name o, const char* v) { r.options.explain.push_back(ParsePoint(o, v)); }},
    {"strict", 0, nullptr, G::reports, "a warning about damaged data fails the INPUT",
     [](R& r, Name, const char*) { r.options.strict = true; }},
    {"help", 'h', nullptr, G::reports, "show this help and exit",
     [](R& r, Name, const char*) { r.request = Request::help; }},
    {"version", 'V', nullptr, G::reports, "show the version and exit",
     [](R& r, Name, const char*) { r.request = Request::version; }},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run, and its length
// follows the number of entries by itself. The entries are const: a caller may keep a pointer to
// one, or to its strings, but cannot change it.
std::span<const OptionSpec> OptionTable()
{
    return table;
}

// The headings are string literals, so the pointer stays valid and nobody frees it. A group that
// needs no heading has an empty string and not a null pointer, so the result can be printed as it
// is.
const char* HeadingOf(OptionGroup group)
{
    static constexpr const char* headings[] = {
        "The object at a point, in one option (it may be given again, for more objects):",
        "Colour ranges (each option may be given again, for one more range):",
        "Hue ranges (each option may be given again):",
        "Soft edges and the grey:",
        "Output for a single INPUT:",
        "Output for any number of INPUTs, made in parallel:",
        "Limits:",
        "JPEG and WebP outputs:",
        "",  // orientation
        "Colours given on the command line (-c, --exclude, #rrggbb) are sRGB. A photo's\n"
        "colours are those of its ICC profile (Adobe RGB when its EXIF says so; sRGB\n"
        "when untagged). Box and hue ranges compare the colour a pixel shows in sRGB\n"
        "(clipped to 0..255); --delta-e compares CIE L*a*b* reached through the\n"
        "profile. --pick and --sample take the colour shown, and -s and --explain print\n"
        "sRGB. The picture keeps kept pixels' own numbers and turns the rest grey in the\n"
        "photo's space. Outputs of a photo with any profile but sRGB carry that profile,\n"
        "with or without --keep-metadata. A profile that cannot be read, or is not RGB,\n"
        "gives a warning (a failure with --strict), and the photo is taken as sRGB.",
        "",  // reports
    };
    static_assert(std::size(headings) == static_cast<std::size_t>(OptionGroup::reports) + 1);
    return headings[static_cast<std::size_t>(group)];
}
