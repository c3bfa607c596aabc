#!/usr/bin/env bash
# Builds the fuzzers (the fuzz preset: clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# over a libjpeg-turbo built from Debian's source with the same sanitizers, and runs each.
#   fuzz/fuzz.sh [SECONDS [FUZZER...]]   (default 300 each, every fuzzer; 0 only builds)
# FUZZER is jpeg, metadata (the rewriter of the markers), options (the tool's command line,
# arguments split at NUL bytes), an image reader (png, tiff, webp, heic, avif) or inflate (the
# PNG reader's inflater, against zlib) or mcu_index (strips of a JPEG without restart markers,
# against one decoder). Each input has 10 seconds and 1 GB: a slow or greedy input is
# a finding as much as a crash, and the run goes on past each finding. Findings land in
# build/fuzz/findings/FUZZER. tests/jpeg/fuzz-found keeps inputs the JPEG fuzzer found that fail
# while decoding, after Go has sized its images; the tests check what Go leaves on each.
# fuzz/options-found keeps the command lines the options fuzzer stopped on, as its seeds.
set -euo pipefail
seconds=${1:-300}
shift || true
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=(jpeg metadata options png tiff webp heic avif inflate mcu_index)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
# The same sanitizers as the fuzz preset gives our code (cmake/BuildSettings.cmake).
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

. "$root/scripts/dependency.sh"
libjpeg="$out/libjpeg"
if ! installed libjpeg-turbo "$libjpeg"; then
  src=$("$root/scripts/debian-source.sh" libjpeg-turbo "$root/build/deps")
  build_and_install libjpeg-turbo "$src" "$libjpeg" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF
fi

cd "$root"
if [ ! -f "$out/build.ninja" ]; then
  cmake --preset fuzz >"$out/configure.log" 2>&1 || { cat "$out/configure.log" >&2; exit 1; }
fi
cmake --build --preset fuzz
[ "$seconds" -gt 0 ] || exit 0

# Seeds: small inputs of every kind each fuzzer meets, made here.
jpeg_seeds() {
  local seeds=$1
  convert -size 48x32 plasma:fractal -seed 1 "$out/seed.ppm"
  cjpeg -outfile "$seeds/baseline.jpg" "$out/seed.ppm"
  cjpeg -progressive -outfile "$seeds/progressive.jpg" "$out/seed.ppm"
  cjpeg -grayscale -outfile "$seeds/grey.jpg" "$out/seed.ppm"
  cjpeg -arithmetic -restart 1 -outfile "$seeds/arithmetic.jpg" "$out/seed.ppm"
  cjpeg -sample 1x1 -rgb -outfile "$seeds/rgb.jpg" "$out/seed.ppm"
  convert "$out/seed.ppm" -sampling-factor 2x1 "$seeds/422.jpg"
  convert "$out/seed.ppm" -colorspace CMYK "$seeds/cmyk.jpg"
  # Many scans: each is a pass over the frame, up to the decoder's scan limit.
  { head -c -2 "$seeds/progressive.jpg"
    for _ in $(seq 150); do printf '\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00'; done
    printf '\xff\xd9'; } >"$seeds/many-scans.jpg"
  cp "$root"/tests/jpeg/fuzz-found/* "$seeds/"
}

# The first byte sets the strips; then a file without restart markers of each sampling and table kind.
mcu_index_seeds() {
  local seeds=$1
  convert -size 48x32 plasma:fractal -seed 1 "$out/seed.ppm"
  for kind in "2x2" "2x1" "1x2" "1x1 -optimize" "2x2 -optimize" "1x1 -grayscale"; do
    # shellcheck disable=SC2086
    { printf '\x03'; cjpeg -sample ${kind} "$out/seed.ppm"; } >"$seeds/${kind// /}.jpg"
  done
}

# Each marker: its kind (0 EXIF, 1 XMP, 3 ICC), two bytes of length, its bytes.
metadata_seeds() {
  local seeds=$1
  printf '\x00\x00\x26II*\x00\x08\x00\x00\x00\x02\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x12\x01\x04\x00\x02\x00\x00\x00\x08\x00\x00\x00' >"$seeds/exif"
  printf '\x01\x00\x6d<d xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"><tiff:Orientation></tiff:Orientation></d>' >"$seeds/xmp"
  { printf '\x03\x00\x0c\x01\x02'; head -c 10 /dev/zero; printf '\x03\x00\x16\x02\x02'; head -c 6 /dev/zero
    printf 'RGB '; head -c 10 /dev/zero; } >"$seeds/icc"
}

options_seeds() {
  local seeds=$1
  printf -- '-c\x00200,60,40/30\x00-t\x0050\x00-o\x00p.jpg\x00-m\x00m.png\x00x.jpg' >"$seeds/colour"
  printf -- '--hue\x0020,15\x00--colour\x00200,60,40/0\x00--pick\x001,1/9\x00-s\x00x.jpg' >"$seeds/hue"
  printf -- '--sample\x001,2,30,40/5\x00--exclude\x00#c83c28/3,4,5\x00--delta-e\x008\x00-f\x00--connected\x00--seed\x003,4\x00-d\x00out\x00--previews\x00a.jpg\x00b.jpg' >"$seeds/many"
  printf -- '--exclude-hue\x00300,10\x00--feather\x0020\x00--explain\x005,5\x00--format\x00png\x00-m\x00-\x00-' >"$seeds/stream"
  cp "$root"/fuzz/options-found/* "$seeds/"
}

# The PNG kinds: grey, RGB, RGBA, palette, 16 bits, interlaced.
png_seeds() {
  local seeds=$1
  convert -size 16x12 plasma:fractal -seed 1 "$out/seed.ppm"
  convert "$out/seed.ppm" "$seeds/rgb.png"
  convert "$out/seed.ppm" -colorspace Gray "$seeds/grey.png"
  convert "$out/seed.ppm" -alpha set -channel A -evaluate set 50% "$seeds/rgba.png"
  convert "$out/seed.ppm" -colors 16 "png8:$seeds/palette.png"
  convert "$out/seed.ppm" -depth 16 "$seeds/deep.png"
  convert "$out/seed.ppm" -interlace PNG "$seeds/interlaced.png"
}

# TIFF: RGB and grey, 8 and 16 bits, strips and tiles, each compression the reader takes.
tiff_seeds() {
  local seeds=$1
  convert -size 16x12 plasma:fractal -seed 1 "$out/seed.ppm"
  for compression in None LZW Zip RLE JPEG; do
    convert "$out/seed.ppm" -compress "$compression" "$seeds/$compression.tif"
  done
  convert "$out/seed.ppm" -colorspace Gray -depth 16 "$seeds/grey16.tif"
  convert "$out/seed.ppm" -define tiff:tile-geometry=16x16 -orient right-top "$seeds/tiled.tif"
}

# WebP: lossy, lossless, with alpha.
webp_seeds() {
  local seeds=$1
  convert -size 16x12 plasma:fractal -seed 1 -alpha set -channel A -evaluate set 60% "$out/seed.png"
  cwebp -quiet -q 50 "$out/seed.png" -o "$seeds/lossy.webp"
  cwebp -quiet -lossless "$out/seed.png" -o "$seeds/lossless.webp"
  cwebp -quiet -noalpha "$out/seed.png" -o "$seeds/opaque.webp"
}

# HEIF images, small and each of one tile.
heif_seeds() {
  local seeds=$1 kind=$2
  convert -size 16x12 plasma:fractal -seed 1 -depth 8 "$out/seed.png"
  heif-enc ${kind:+"$kind"} -q 50 "$out/seed.png" -o "$seeds/photo" >/dev/null
  heif-enc ${kind:+"$kind"} --lossless "$out/seed.png" -o "$seeds/lossless" >/dev/null
}
heic_seeds() { heif_seeds "$1" ""; }
avif_seeds() { heif_seeds "$1" --avif; }

# The first byte sets the pieces that the stream is pulled in; then a raw deflate stream:
# stored, fixed and dynamic blocks.
inflate_seeds() {
  local seeds=$1
  python3 - "$seeds" <<'PY'
import sys, zlib
text = b"".join(b"row %d: " % i + bytes(range(i % 50, 200)) for i in range(60))
for name, level, strategy in (("stored", 0, 0), ("fixed", 6, zlib.Z_FIXED), ("dynamic", 9, 0), ("runs", 1, zlib.Z_RLE)):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    open(f"{sys.argv[1]}/{name}", "wb").write(bytes([level * 7]) + c.compress(text) + c.flush())
PY
}

for name in "${fuzzers[@]}"; do
  seeds="$out/seeds/$name"
  if [ ! -d "$seeds" ]; then
    mkdir -p "$seeds"
    "${name}_seeds" "$seeds"
  fi
  mkdir -p "$out/corpus/$name" "$out/findings/$name"
  "$out/fuzz/${name}_fuzzer" "$out/corpus/$name" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=1024 -malloc_limit_mb=1024 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$out/findings/$name/" -print_final_stats=1
done
