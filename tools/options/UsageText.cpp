#include "tools/options/UsageText.h"

#include "tools/options/OptionTable.h"

#include <optional>
#include <sstream>

namespace {

const char* const introduction = R"(Usage: selkora-cli [options] INPUT...
Keeps one range of colours in photos and turns everything else grey.
An INPUT is a JPEG, PNG, TIFF, WebP, HEIC or AVIF photo, known by its first
bytes whatever its name; a transparent one is composited over white.
INPUT '-' reads the standard input (a file or a pipe), as the one INPUT.

A pixel is in range when its red, green and blue each lie within their threshold
of the central colour. The mask is white in range and black elsewhere; the
picture keeps the colour in range and is grey elsewhere. Several ranges may be
kept, and others excluded: a pixel is kept when it lies in any kept range,
unless it lies in any excluded one.
)";

const char* const conclusion = R"(
Input files are never overwritten, and an output file is either written whole
or not at all. One INPUT that fails does not stop the others. An INPUT with
damaged data that can still be decoded gets a warning and succeeds, unless
--strict is given.

An image that goes to the standard output leaves as it is made: an INPUT that
fails part way leaves it cut short, and the exit status says so. The reports of
--stats and --explain then go to the error output.

Exit status: 0 when every INPUT succeeded, 1 when any failed, 2 for a usage
error.
)";

constexpr std::size_t help_column = 27, line_width = 80;

// "  -c, --colour R,G,B[/T]   " and the help after it, its words wrapped within the line width.
std::string EntryOf(const OptionSpec& spec)
{
    std::string entry = std::string("  ") + (spec.letter ? std::string{'-', spec.letter, ',', ' '} : "    ") + "--" +
                        spec.name + (spec.value ? std::string(" ") + spec.value : "");
    entry += entry.size() + 2 <= help_column ? std::string(help_column - entry.size(), ' ')
                                             : "\n" + std::string(help_column, ' ');
    std::istringstream words(spec.help);
    std::size_t line_length = help_column;
    bool first = true;
    for (std::string word; words >> word; first = false) {
        if (!first && line_length + 1 + word.size() > line_width) {
            entry += "\n" + std::string(help_column, ' ');
            line_length = help_column;
        } else if (!first) {
            entry += ' ';
            ++line_length;
        }
        entry += word;
        line_length += word.size();
    }
    return entry + "\n";
}

}  // namespace

std::string UsageText()
{
    std::string text = introduction;
    std::optional<OptionGroup> group;
    for (const OptionSpec& spec : OptionTable()) {
        if (spec.group != group) {
            group = spec.group;
            text += "\n";
            if (*HeadingOf(spec.group)) text += std::string(HeadingOf(spec.group)) + "\n";
        }
        text += EntryOf(spec);
    }
    return text + conclusion;
}
