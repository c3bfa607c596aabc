#!/usr/bin/env bash
# Makes a small photo in each format the readers take, with the reference decoder's Netpbm
# output beside it, for the cross builds' tests: their decoders are checked against Debian's.
#   make_samples.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
convert -size 64x48 -seed 3 plasma:fractal -depth 8 src.ppm
pnmtopng src.ppm >sample.png
pngtopnm sample.png >sample.png.pnm
convert src.ppm -depth 8 -compress JPEG -define tiff:tile-geometry=16x16 sample.tif
tifftopnm sample.tif >sample.tif.pnm 2>/dev/null
cwebp -quiet -q 80 sample.png -o sample.webp
dwebp -quiet sample.webp -pam -o sample.webp.pam
heif-enc -q 70 sample.png -o sample.heic >/dev/null
heif-convert --quiet sample.heic heic.png >/dev/null && pngtopnm heic.png >sample.heic.pnm
heif-enc -A -q 60 sample.png -o sample.avif >/dev/null
heif-convert --quiet sample.avif avif.png >/dev/null && pngtopnm avif.png >sample.avif.pnm
rm -f src.ppm heic.png avif.png
