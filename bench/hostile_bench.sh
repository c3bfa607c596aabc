#!/usr/bin/env bash
# Time and peak memory of selkora-cli on crafted inputs, for one or more builds of the tool
# side by side (for instance an older one against the current one). Every run is stopped after
# a time limit and held to an address space limit, since the older builds may take minutes or
# all the memory there is.
#   bench/hostile_bench.sh [TOOL...]      (default: build/native/tools/selkora-cli)
#   SECONDS_LIMIT=20 MEMORY_LIMIT_GB=12 bench/hostile_bench.sh old-tool new-tool
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tools=()
for tool in "$@"; do tools+=("$(realpath "$tool")"); done
[ ${#tools[@]} -gt 0 ] || tools=("$root/build/native/tools/selkora-cli")
seconds_limit=${SECONDS_LIMIT:-20}
memory_limit_kib=$((${MEMORY_LIMIT_GB:-12} * 1024 * 1024))
work="$root/build/bench/hostile"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The frame header's height and width bytes, rewritten in place.
set_frame() {  # FILE MARKER(C0|C2) WIDTH HEIGHT
  local offset
  offset=$(LC_ALL=C grep -obUaP "\xFF\x$2" "$1" | head -1 | cut -d: -f1)
  printf "\\x$(printf %02x $(($4 >> 8)))\\x$(printf %02x $(($4 & 255)))\\x$(printf %02x $(($3 >> 8)))\\x$(printf %02x $(($3 & 255)))" |
    dd of="$1" bs=1 seek=$((offset + 5)) conv=notrunc status=none
}

convert -size 400x300 -seed 3 plasma:fractal small.ppm
cjpeg -quality 90 -outfile small.jpg small.ppm
cjpeg -quality 90 -progressive -outfile small-progressive.jpg small.ppm
cp small.jpg frame-30000.jpg && set_frame frame-30000.jpg C0 30000 30000
cp small.jpg frame-65500.jpg && set_frame frame-65500.jpg C0 65500 65500
# A progressive 8000 x 8000 frame, then 10000 empty AC scans of the first component.
{
  head -c -2 small-progressive.jpg
  for _ in $(seq 10000); do printf '\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00'; done
  printf '\xff\xd9'
} >scans-10000.jpg
set_frame scans-10000.jpg C2 8000 8000
cp small.jpg sparse-4g.jpg && truncate -s 4G sparse-4g.jpg
mkfifo fifo.jpg

cases=(
  "30000x30000 frame, 2 kB|-f -s frame-30000.jpg"
  "65500x65500 frame, 2 kB|-f -s frame-65500.jpg"
  "65500x65500 frame, bands|-s frame-65500.jpg"
  "8000x8000, 10000 empty scans|-s scans-10000.jpg"
  "400x300 JPEG in a 4 GB sparse file|-s sparse-4g.jpg"
  "FIFO without a writer|-s fifo.jpg"
  "/dev/zero|-s /dev/zero"
)
printf '%-36s' "input"
for tool in "${tools[@]}"; do printf ' | %-40s' "$tool"; done
printf '\n'
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  arguments=${entry#*|}
  printf '%-36s' "$name"
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    (ulimit -v "$memory_limit_kib"
      /usr/bin/time -o "$work/time" -f '%e s, %M KiB, exit %x' timeout -k 2 "$seconds_limit" "$tool" $arguments \
        >/dev/null 2>"$work/err" </dev/null) || true
    result=$(tail -1 "$work/time")
    [ "${result##* }" = 124 ] && result="stopped after ${seconds_limit} s, ${result#*s, }"
    error=$(head -c 48 "$work/err" | tr '\n' ' ')
    printf ' | %-40s' "$result ${error}"
  done
  printf '\n'
done
