/*
 * Holds the command line's help as one constant string, ready to be printed as it stands. The text
 * groups the options by purpose: the range of colours or hues, soft edges, outputs for one or many
 * inputs, limits, JPEG settings and reports, and it ends with the exit statuses. Nothing is
 * computed or filled in here, so a default such as quality 90 or thresholds 40,40,40 is plain
 * text, and has to be changed by hand together with the code that applies it.
 */
#include "tools/UsageText.h"

// A raw string: line breaks, quotes and backslashes reach the terminal as typed, and a closing
// parenthesis directly followed by a double quote would end it. The text starts right after the
// opening parenthesis, so no blank line comes first, and its last line ends with a line break. Two
// rules by example: --hue 350,15 keeps the hues from 335 through 0 to 5, and --feather 3 gives a
// pixel with an excess of 1 the weight 1 - 1/4 = 0.75, while an excess of 4 is grey. The columns
// are aligned with spaces, so keep them when editing.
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
