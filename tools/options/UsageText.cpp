/*
 * Builds the help as one string: a fixed introduction, the entries laid out from the option table,
 * and a fixed conclusion. UsageText walks the table once in its own order, opens a section
 * whenever the group changes, and has EntryOf turn each option into aligned, wrapped lines.
 * Nothing is kept between calls, so a changed option reaches the help through its table entry,
 * while the two fixed texts have to be edited by hand.
 */
#include "tools/options/UsageText.h"

#include "tools/options/OptionTable.h"

#include <optional>
#include <sstream>

namespace {

// Printed exactly as typed: EntryOf's wrapping does not reach this text, so its lines have to be
// broken by hand within 80 columns.
const char* const introduction = R"(Usage: selkora-cli [options] INPUT...
Keeps one range of colours in photos and turns everything else grey.
An INPUT is a JPEG, PNG, TIFF, WebP, HEIC or AVIF photo, known by its first
bytes whatever its name; a transparent one is seen over white.
INPUT '-' reads the standard input (a file or a pipe), as the one INPUT.

Start with --keep X,Y: the object at that point keeps its colours, the rest of
the photo turns grey ('selkora-cli --keep 50%,50% -o picture.jpg photo.jpg').

A pixel is in range when its red, green and blue each lie within their threshold
of the central colour. The mask is white in range and black elsewhere; the
picture keeps the colour in range and is grey elsewhere. Several ranges may be
kept, and others excluded: a pixel is kept when it lies in any kept range,
unless it lies in any excluded one.
)";

// The line break it opens with leaves a blank line after the last option's entry.
const char* const conclusion = R"(
Input files are never overwritten, and an output file is either written whole
or not at all. One INPUT that fails does not stop the others. An INPUT with
damaged data that can still be decoded gets a warning and succeeds, unless
--strict is given.

An image that goes to the standard output leaves as it is made: an INPUT that
fails part way leaves it cut short, and the exit status says so. The reports of
--stats and --explain then go to the error output.

Memory: --max-megapixels N refuses, before anything is allocated, a photo held
whole that has more than N megapixels, or whose work would hold more than N
megapixels at 12 bytes each (8 with --filter). Counted for each pixel of the
photo as stored: --filter 4 bytes (the photo at 3, the masks as bits and the
clean-up); --connected without --filter 1; a photo turned by --auto-orient, or a
standard input read more than once, 4 more. For a progressive file (or one whose
components come in separate scans), the decoder's coefficients add 2 bytes a
sample: 3 at 4:2:0, 4 at 4:2:2, 6 at 4:4:4, 8 for CMYK, 2 for grey. --preview
adds its image, at most 2048 x 2048 pixels (about 36 MB). Where the limit leaves
room beside all that, --pick and --sample hold the rows down to them (4 bytes a
pixel) and a file with restart markers is held twice at its size, to be read
once or cut in strips; where not, it is read again or as it comes. --grow,
--shrink, --soften and --refine hold a window of 96 rows and their reach above
and below (N, R, or 3R to 4R for --refine) at 4 bytes a pixel, and what each of
their threads works on. All else goes band by band, a few rows at a time.
Without N, the limit is half the memory (or address space), shared among the
photos processed at once. An INPUT may hold at most 16 MB of metadata markers.

Exit status: 0 when every INPUT succeeded, 1 when any failed, 2 for a usage
error.
)";

constexpr std::size_t help_column = 27, line_width = 80;

// "  -c, --colour R,G,B[/T]   " and the help after it, its words wrapped within the line width.
std::string EntryOf(const OptionSpec& declared)
{
    // An option without a letter gets four spaces where "-c, " would stand, so the long names line
    // up.
    std::string entry = std::string("  ") + (declared.letter ? std::string{'-', declared.letter, ',', ' '} : "    ") +
                        "--" + declared.name + (declared.value ? std::string(" ") + declared.value : "");
    // At least two spaces part the option from its help: 24 characters are padded with 3, 25 with
    // 2, and from 26 on the help starts on the next line, at the same column.
    entry += entry.size() + 2 <= help_column ? std::string(help_column - entry.size(), ' ')
                                             : "\n" + std::string(help_column, ' ');
    // Reading word by word drops line breaks and repeated spaces, so the table's help cannot carry
    // a layout of its own.
    std::istringstream words(declared.help);
    std::size_t line_length = help_column;
    bool first = true;
    for (std::string word; words >> word; first = false) {
        // The 1 is the space before the word: at 74 columns a word of 5 still fits in 80, one of 6
        // moves down. A word longer than the 53 columns left for help is not split and runs past
        // the edge.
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
    // Empty at first, so the first option always opens a section. Only neighbours are compared:
    // options of one group have to stand together in the table, or the heading is printed again.
    std::optional<OptionGroup> group;
    for (const OptionSpec& declared : OptionTable()) {
        if (declared.group != group) {
            group = declared.group;
            text += "\n";
            if (*HeadingOf(declared.group)) text += std::string(HeadingOf(declared.group)) + "\n";
        }
        text += EntryOf(declared);
    }
    return text + conclusion;
}
