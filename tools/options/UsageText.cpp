#include "tools/options/UsageText.h"

const char* const usage_text = R"(Usage: selkora-cli [options] INPUT...
Keeps one range of colours in JPEG photos and turns everything else grey.
INPUT '-' reads the standard input (a file or a pipe), as the one INPUT.

A pixel is in range when its red, green and blue each lie within their threshold
of the central colour. The mask is white in range and black elsewhere; the
picture keeps the colour in range and is grey elsewhere. Several ranges may be
kept, and others excluded: a pixel is kept when it lies in any kept range,
unless it lies in any excluded one.

Colour ranges (each option may be given again, for one more range):
  -c, --colour R,G,B[/T]   a central colour, each channel any 32-bit integer, or
                           '#rrggbb' in hexadecimal; after a slash, thresholds
                           of its own (T, or R,G,B) instead of --thresholds.
                           Without any of --colour, --pick, --sample or --hue:
                           the colour 0,0,0 (black, as in the window), with a
                           warning
  -t, --thresholds R,G,B   thresholds 0..255, or one value for all three
                           (default 40,40,40)
  -p, --pick X,Y[,R][/T]   the colour of the photo's pixel at column X, row Y
                           (counted from 0, top left, after --auto-orient); with
                           R, each channel's median over the square of side 2R+1
                           round it, cut at the photo's edges
      --sample X0,Y0,X1,Y1[/T]
                           each channel's median over the area from column X0
                           and row Y0 up to, not including, column X1 and row Y1,
                           and thresholds that cover its colours but the 2 %
                           farthest out on each side: from the median to the 2nd
                           and to the 98th percentile, the larger, so that a
                           stray pixel sets no threshold; unless given after a
                           slash. --stats prints the range in the form --colour
                           takes back
      --exclude R,G,B[/T]  a colour range whose pixels are grey whatever else
                           keeps them
      --delta-e E          every colour range keeps the colours whose CIEDE2000
                           difference from its colour (both in CIE L*a*b*, from
                           sRGB under the D65 white) is at most E, 0..200,
                           instead of a box of thresholds; /E after a colour
                           gives it a limit of its own. With --pick R and
                           --sample, the colour is the one nearest the median in
                           L*a*b*, and a sample's limit covers 98 % of its area
  -f, --filter             clean the mask of specks and small holes first
      --connected          keep only the kept regions that hold a seed: the
                           --pick pixels, and --seed; regions touch through the
                           eight pixels round each pixel. Without --filter it
                           holds the mask as bits, and reads the photo twice
                           only with --feather or where a region runs far
                           down before it reaches a seed
      --seed X,Y           one more seed for --connected; a seed must lie on a
                           pixel that is kept

Hue ranges (each option may be given again):
      --hue H[,W]          keep the hues (HSV, degrees) within W of H, going round
                           at 360: H 0..359, W 0..180 (default 15); with --pick,
                           the hue of the picked pixel, with the width of the one
                           --hue
      --exclude-hue H[,W]  a hue range whose pixels are grey
      --min-saturation S   and only pixels of at least S per cent saturation
                           (HSV), 0..100 (default 20); greys are never in a hue
                           range

Soft edges:
      --feather D          a pixel whose largest excess over a range is e levels
                           (with --hue: degrees beyond W, or per-cent points
                           below S, whichever is larger; with --delta-e: its
                           difference beyond E) gets the weight 1 - e/(D+1) from
                           it when e <= D, and 0 beyond; D 0..255, default 0
                           (the hard edge). A pixel keeps the largest weight of
                           the kept ranges, times 1 - the largest weight of the
                           excluded ranges: the weight of its colour in the
                           picture, blended with its grey value. The mask
                           becomes grey: its level is the weight in 255ths. With
                           --filter or --connected the region is found on the
                           hard mask, and the soft edge grows from it

Output for a single INPUT:
  -o, --output FILE        the picture: .jpg or .jpeg, written as the program
                           saves it (quality 90, 4:2:0: see JPEG outputs),
                           or .png (lossless)
  -m, --mask FILE          the mask: .png (grey, 255 in range, 0 out, stored in
                           one bit a pixel; in 8 bits with --feather, the
                           weight), or .jpg or .jpeg
      --preview FILE       to look at: the picture and the photo side by side,
                           scaled down to at most 2048 pixels wide in all, the
                           edge of the kept region drawn in a colour that stands
                           out on both; .jpg, .jpeg or .png
      --format jpeg|png    the format of an image written to the standard
                           output (FILE '-' for --output or --mask), JPEG by
                           default; never to a terminal

Output for any number of INPUTs, made in parallel:
  -d, --output-dir DIR     the picture of each INPUT as DIR/<name>.jpg, <name>
                           being the INPUT's file name without its extension
  -M, --masks              with -d, the masks too, as DIR/<name>.mask.png
      --previews           with -d, the previews too, as DIR/<name>.preview.jpg
  -j, --jobs N             INPUTs processed at once (default: one per core)

Limits:
      --max-megapixels N   refuse images of more than N megapixels where whole
                           images are held in memory (--filter, --connected,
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
                           orientation 1. Without it or --keep-metadata, an
                           INPUT that viewers show turned gets a warning

  -s, --stats              print each INPUT's size, how many pixels are in range,
                           and the central colour (or hue) used, in the form
                           that --colour (or --hue) takes, with the thresholds
                           or limit after a slash where they are not those of
                           --thresholds or --delta-e; with several ranges, each
                           after "kept" or "excluded"
      --explain X,Y        print why the pixel at column X, row Y is kept or not:
                           its colour and, for each range, each channel's
                           distance against its threshold (or its hue and
                           saturation, or its difference), the ranges that
                           decide it, whether its region holds a seed, and its
                           weight; give it again for more pixels
      --strict             a warning about damaged data fails the INPUT
  -h, --help               show this help and exit
  -V, --version            show the version and exit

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
