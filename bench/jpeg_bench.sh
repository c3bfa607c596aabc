#!/usr/bin/env bash
# Runs bench/jpeg_bench.cpp on a 24-megapixel photo made here (ImageMagick's plasma, kept in
# build/bench) and prints each figure as a ratio to its reference measured in the same run.
#   bench/jpeg_bench.sh [REPETITIONS]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-5}
bash "$root/scripts/build.sh" native >/dev/null

photo="$root/build/bench/photo-24mp.jpg"
if [ ! -f "$photo" ]; then
  mkdir -p "$(dirname "$photo")"
  echo "making $photo (about half a minute)"
  convert -size 6000x4000 -seed 7 plasma:fractal -quality 92 "$photo.tmp.jpg"
  mv "$photo.tmp.jpg" "$photo"
fi

results="$root/build/bench/jpeg_bench.json"
SELKORA_BENCH_JPEG="$photo" "$root/build/native/bench/jpeg_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions="$repetitions" --benchmark_format=console --benchmark_out="$results" \
  --benchmark_out_format=json

read -r width height < <(identify -format "%w %h\n" "$photo")
# The tool's peak memory, the largest of three runs.
peak_kib=0
for _ in 1 2 3; do
  kib=$(/usr/bin/time -f %M "$root/build/native/tools/selkora-cli" -o "$root/build/bench/out.jpg" "$photo" 2>&1 >/dev/null)
  [ "$kib" -gt "$peak_kib" ] && peak_kib=$kib
done
python3 - "$results" "$(stat -c %s "$photo")" "$width" "$height" "$peak_kib" <<'PY'
import json, statistics, sys
results, file_size, width, height, peak_kib = sys.argv[1], *map(int, sys.argv[2:6])
runs = {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("run_type") == "iteration" and not b.get("error_occurred"):
        runs.setdefault(b["run_name"].split("/")[0], []).append(b)
median = {name: statistics.median(r["real_time"] for r in rs) for name, rs in runs.items()}
pixels = width * height
print(f"\n{width} x {height} photo, {file_size} bytes; medians of {len(runs['Djpeg'])} interleaved runs")
for name, reference, goal in [("Go", "Djpeg", 1.25), ("FirstGo", "Djpeg", None), ("DecodeOnly", "Djpeg", None),
                              ("Tool", "Pipeline", 1.0)]:
    ratio = median[name] / median[reference]
    target = f"   goal <= {goal}" if goal else ""
    print(f"{name:>10} / {reference:<8} {median[name]:8.1f} ms / {median[reference]:8.1f} ms = {ratio:5.2f}x{target}")
peak = peak_kib * 1024
budget = file_size + 13 * pixels
print(f"tool peak memory {peak / 2**20:.1f} MiB = file size + {(peak - file_size) / pixels:.2f} bytes per pixel"
      f" ({peak / budget:.2f} of the budget of file size + 13 bytes per pixel)")
PY
