#!/usr/bin/env bash
# Builds the JPEG fuzzer with clang, AddressSanitizer and UndefinedBehaviorSanitizer, over a
# libjpeg-turbo built from Debian's source with the same sanitizers, and runs it.
#   fuzz/fuzz.sh [SECONDS]       (default 300; 0 only builds)
# Each input has 10 seconds and 1 GB: a slow or greedy input is a finding as much as a crash,
# and the run goes on past each finding. Findings land in build/fuzz/findings. tests/jpeg/fuzz-found keeps inputs it found that fail
# while decoding, after Go has sized its images; the tests check what Go leaves on each.
set -euo pipefail
seconds=${1:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
export CC=clang CXX=clang++
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

libjpeg="$out/libjpeg"
if [ ! -f "$libjpeg/lib/libjpeg.a" ]; then
  src=$("$root/scripts/debian-source.sh" libjpeg-turbo "$root/build/deps")
  cmake -S "$src" -B "$out/libjpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libjpeg" \
    -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF >"$out/libjpeg-build.log" 2>&1 || { cat "$out/libjpeg-build.log" >&2; exit 1; }
  cmake --build "$out/libjpeg-build" --target jpeg-static >>"$out/libjpeg-build.log" 2>&1
  mkdir -p "$libjpeg/lib" "$libjpeg/include"
  cp "$out/libjpeg-build/libjpeg.a" "$libjpeg/lib/"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$out/libjpeg-build/jconfig.h" "$libjpeg/include/"
fi

# shellcheck disable=SC2086
clang++ -std=c++20 $sanitizers -fsanitize=fuzzer -I"$libjpeg/include" -I"$root" \
  "$root/fuzz/jpeg_fuzzer.cpp" "$root"/engine/*.cpp "$root"/jpeg/*.cpp "$root/files/FileData.cpp" \
  "$libjpeg/lib/libjpeg.a" -o "$out/jpeg_fuzzer"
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
"$out/jpeg_fuzzer" "$out/corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -malloc_limit_mb=1024 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$out/findings/" -print_final_stats=1
