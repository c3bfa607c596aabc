#!/usr/bin/env bash
# Builds the JPEG fuzzer (the fuzz preset: clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# over a libjpeg-turbo built from Debian's source with the same sanitizers, and runs it.
#   fuzz/fuzz.sh [SECONDS]       (default 300; 0 only builds)
# Each input has 10 seconds and 1 GB: a slow or greedy input is a finding as much as a crash,
# and the run goes on past each finding. Findings land in build/fuzz/findings. tests/jpeg/fuzz-found keeps inputs it found that fail
# while decoding, after Go has sized its images; the tests check what Go leaves on each.
set -euo pipefail
seconds=${1:-300}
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
fuzzer="$out/fuzz/jpeg_fuzzer"
[ "$seconds" -gt 0 ] || exit 0

# Seeds: small files of every kind the decoder meets, made here.
seeds="$out/seeds"
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds"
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
fi
mkdir -p "$out/corpus" "$out/findings"
"$fuzzer" "$out/corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -malloc_limit_mb=1024 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$out/findings/" -print_final_stats=1
