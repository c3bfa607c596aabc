#!/usr/bin/env bash
# Times the image readers on a 24-megapixel photo made here (ImageMagick's plasma, kept in
# build/bench) as PNG and TIFF (LZW) of 8 and of 16 bits a channel, WebP (lossy, quality 90)
# and HEIC (quality 90), each against its format's reference decoder writing to /dev/null, in
# one interleaved run, and prints the ratios of the medians with the number of cores.
#   bench/formats_bench.sh [RUNS]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
bash "$root/scripts/build.sh" native >/dev/null
decode="$root/build/native/bench/decode_photo"
dir="$root/build/bench"
mkdir -p "$dir"
. "$root/bench/format_photos.sh"

echo "cores: $(nproc)"
# One interleaved run: each round times every reader and every reference once, so that the
# machine's drift falls on both sides alike; the medians are compared.
python3 - "$runs" "$decode" "$dir" <<'PY'
import statistics, subprocess, sys, time
runs, decode, d = int(sys.argv[1]), sys.argv[2], sys.argv[3]
pairs = {
    "PNG": (f"{decode} {d}/photo-24mp.png", f"pngtopnm {d}/photo-24mp.png >/dev/null"),
    "TIFF": (f"{decode} {d}/photo-24mp.tif", f"tifftopnm {d}/photo-24mp.tif >/dev/null 2>&1"),
    "PNG16": (f"{decode} {d}/photo-24mp-16.png", f"pngtopnm {d}/photo-24mp-16.png >/dev/null"),
    "TIFF16": (f"{decode} {d}/photo-24mp-16.tif", f"tifftopnm {d}/photo-24mp-16.tif >/dev/null 2>&1"),
    "WebP": (f"{decode} {d}/photo-24mp.webp", f"dwebp -quiet {d}/photo-24mp.webp -ppm -o /dev/null"),
    "HEIC": (f"{decode} {d}/photo-24mp.heic", f"heif-convert --quiet {d}/photo-24mp.heic {d}/null.y4m >/dev/null"),
}
times = {(name, side): [] for name in pairs for side in (0, 1)}
for round in range(runs + 1):  # the first round warms the caches and is not counted
    for name, commands in pairs.items():
        for side, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, shell=True, check=True)
            if round > 0:
                times[(name, side)].append(time.perf_counter() - start)
for name in pairs:
    ours, theirs = (statistics.median(times[(name, side)]) for side in (0, 1))
    print(f"{name:6} reader {ours * 1000:8.1f} ms   reference {theirs * 1000:8.1f} ms   ratio {ours / theirs:.3f}")
PY
