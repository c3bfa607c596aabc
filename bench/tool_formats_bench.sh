#!/usr/bin/env bash
# selkora-cli -s on a 24-megapixel photo (ImageMagick's plasma, kept in build/bench) as PNG,
# TIFF (LZW), WebP (lossy, quality 90) and HEIC (quality 90), each against its format's
# reference decoder writing to /dev/null, and the default JPEG output from the PNG against the
# same from the JPEG, in one interleaved run; prints the ratios of the medians with the number
# of cores and the load. bench/jpeg_bench.sh runs it last. SELKORA_BENCH_BEFORE may name an
# earlier build of selkora-cli: the PNG's cases are then also timed against it, in the same run.
#   bench/tool_formats_bench.sh [RUNS]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
tool="$root/build/native/tools/selkora-cli"
dir="$root/build/bench"
mkdir -p "$dir"
. "$root/bench/format_photos.sh"

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
before=${SELKORA_BENCH_BEFORE:+$(realpath "$SELKORA_BENCH_BEFORE")}
python3 - "$runs" "$tool" "$dir" "$before" <<'PY'
import statistics, subprocess, sys, time
runs, tool, d, before = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
go = f"{tool} -c 200,150,120 -t 40 -s"
out = f"{tool} -c 200,150,120 -t 40 -o {d}/tool-out.jpg"
pairs = {
    "PNG -s / pngtopnm": (f"{go} {d}/photo-24mp.png", f"pngtopnm {d}/photo-24mp.png", 1.10),
    "WebP -s / dwebp -ppm": (f"{go} {d}/photo-24mp.webp", f"dwebp -quiet {d}/photo-24mp.webp -ppm -o /dev/null", 1.10),
    "TIFF -s / tifftopnm": (f"{go} {d}/photo-24mp.tif", f"tifftopnm {d}/photo-24mp.tif 2>/dev/null", 1.10),
    "HEIC -s / heif-convert": (f"{go} {d}/photo-24mp.heic",
                               f"heif-convert --quiet {d}/photo-24mp.heic {d}/null.y4m", 1.20),
    "PNG -o .jpg / JPEG -o .jpg": (f"{out} {d}/photo-24mp.png", f"{out} {d}/photo-24mp-from-ppm.jpg", 1.10),
}
if before:
    old = f"{before} -c 200,150,120 -t 40"
    pairs["PNG -s / before"] = (f"{go} {d}/photo-24mp.png", f"{old} -s {d}/photo-24mp.png", None)
    pairs["PNG -o .jpg / before"] = (f"{out} {d}/photo-24mp.png", f"{old} -o {d}/tool-out.jpg {d}/photo-24mp.png", None)
times = {(name, side): [] for name in pairs for side in (0, 1)}
for round in range(runs + 1):  # the first round warms the caches and is not counted
    for name, commands in pairs.items():
        for side in (0, 1):
            start = time.perf_counter()
            subprocess.run(commands[side] + " >/dev/null", shell=True, check=True)
            if round > 0:
                times[(name, side)].append(time.perf_counter() - start)
print(f"medians of {runs} interleaved runs")
for name, (_, _, goal) in pairs.items():
    ours, theirs = (statistics.median(times[(name, side)]) for side in (0, 1))
    aim = f"   goal <= {goal}" if goal else ""
    print(f"{name:>27} {ours * 1000:8.1f} ms / {theirs * 1000:8.1f} ms = {ours / theirs:5.2f}x{aim}")
PY
