#!/usr/bin/env bash
# Runs bench/jpeg_bench.cpp on a 24-megapixel photo made here (ImageMagick's plasma, kept in
# build/bench), a 12-megapixel one for the PNG outputs and one with sensor grain, and prints
# each figure as a ratio to its reference measured in the same run. SELKORA_BENCH_BEFORE may
# name an earlier build of selkora-cli, whose Filter on the photo with sensor grain, whose PNG
# outputs and whose cases of one photo on all cores are then timed and sized beside the current
# ones. SELKORA_BENCH_ALL_CORES=1 runs the cases of one photo on all cores alone.
#   bench/jpeg_bench.sh [REPETITIONS]      (default 5)
#   SELKORA_BENCH_BEFORE=old/selkora-cli bench/jpeg_bench.sh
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

photo12="$root/build/bench/photo-12mp.jpg"
if [ ! -f "$photo12" ]; then
  echo "making $photo12"
  convert -size 4000x3000 -seed 11 plasma:fractal -quality 92 "$photo12.tmp.jpg"
  mv "$photo12.tmp.jpg" "$photo12"
fi

# The same photo with an EXIF block (orientation 6), a 3 kB ICC profile and an XMP packet
# after its JFIF marker.
exif_photo="$root/build/bench/photo-24mp-exif.jpg"
if [ ! -f "$exif_photo" ]; then
  python3 - "$photo" "$exif_photo" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 4 + struct.unpack(">H", data[4:6])[0] if data[2:4] == b"\xff\xe0" else 2
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + b"\0" * 4
segments = [(0xE1, b"Exif\0\0" + tiff), (0xE2, b"ICC_PROFILE\0\x01\x01" + bytes(range(256)) * 12),
            (0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")]
markers = b"".join(b"\xff" + bytes([code]) + struct.pack(">H", len(body) + 2) + body for code, body in segments)
open(sys.argv[2], "wb").write(data[:at] + markers + data[at:])
PY
fi

# The same photo with sensor grain: Gaussian noise of 4 levels in each channel, saved at
# quality 90, 4:2:0.
grainy_photo="$root/build/bench/photo-24mp-grainy.jpg"
if [ ! -f "$grainy_photo" ]; then
  "$root/build/native/bench/grainy_photo" "$photo" "$grainy_photo.tmp.jpg" 4
  mv "$grainy_photo.tmp.jpg" "$grainy_photo"
fi

# The same photo with one restart marker per MCU row, and progressive.
restart_photo="$root/build/bench/photo-24mp-restart.jpg"
if [ ! -f "$restart_photo" ]; then
  jpegtran -restart 1 -outfile "$restart_photo.tmp.jpg" "$photo"
  mv "$restart_photo.tmp.jpg" "$restart_photo"
fi
progressive_photo="$root/build/bench/photo-24mp-progressive.jpg"
if [ ! -f "$progressive_photo" ]; then
  jpegtran -progressive -outfile "$progressive_photo.tmp.jpg" "$photo"
  mv "$progressive_photo.tmp.jpg" "$progressive_photo"
fi
# The photo converted into Display P3's numbers and tagged, as a phone writes it, and the same
# numbers untagged.
p3_photo="$root/build/bench/photo-24mp-p3.jpg" p3_untagged="$root/build/bench/photo-24mp-p3-untagged.jpg"
if [ ! -f "$p3_photo" ] || [ ! -f "$p3_untagged" ]; then
  "$root/build/native/bench/display_p3_photo" "$photo" "$p3_photo.tmp.jpg"
  "$root/build/native/bench/display_p3_photo" "$photo" "$p3_untagged.tmp.jpg" untagged
  mv "$p3_photo.tmp.jpg" "$p3_photo"
  mv "$p3_untagged.tmp.jpg" "$p3_untagged"
fi

results="$root/build/bench/jpeg_bench.json"
before=${SELKORA_BENCH_BEFORE:+$(realpath "$SELKORA_BENCH_BEFORE")}
only=()
[ -n "${SELKORA_BENCH_ALL_CORES:-}" ] && only=(--benchmark_filter='^(AllCores|Floor|RowsOfOneDecoder)')
SELKORA_BENCH_JPEG="$photo" SELKORA_BENCH_JPEG_EXIF="$exif_photo" SELKORA_BENCH_JPEG_GRAINY="$grainy_photo" \
  SELKORA_BENCH_JPEG_12MP="$photo12" SELKORA_BENCH_JPEG_RESTART="$restart_photo" \
  SELKORA_BENCH_JPEG_PROGRESSIVE="$progressive_photo" SELKORA_BENCH_JPEG_P3="$p3_photo" \
  SELKORA_BENCH_JPEG_P3_UNTAGGED="$p3_untagged" \
  SELKORA_BENCH_BEFORE="$before" "$root/build/native/bench/jpeg_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions="$repetitions" --benchmark_format=console --benchmark_out="$results" \
  --benchmark_out_format=json "${only[@]}"

read -r width height < <(identify -format "%w %h\n" "$photo")
# A build's peak memory, the largest of three runs, by default and in each mode.
peak_of() {
  local tool=$1 peak_kib=0 kib
  shift
  for _ in 1 2 3; do
    kib=$(/usr/bin/time -f %M "$tool" "$@" -o "$root/build/bench/out.jpg" 2>&1 >/dev/null | tail -n 1)
    [ "$kib" -gt "$peak_kib" ] && peak_kib=$kib
  done
  echo "$peak_kib"
}
peak() { peak_of "$root/build/native/tools/selkora-cli" "$@"; }
colour="-c 200,150,120 -t 40"
# The peaks of one photo on all cores: the default and -f on the plain photo, now and before.
all_cores=()
for tool in "AllCores:$root/build/native/tools/selkora-cli" ${before:+"AllCoresBefore:$before"}; do
  for mode in Default: Filter:-f PickLast:--pick\ 3000,3900,2; do
    # shellcheck disable=SC2086 # the options are words
    all_cores+=("${tool%%:*}/${mode%%:*}=$(peak_of "${tool#*:}" $colour ${mode#*:} "$photo")")
  done
done
all_cores_table() {
  python3 - "$results" "$width" "$height" "${all_cores[@]}" <<'PY'
import json, os, statistics, sys
results, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
peaks = dict((name, int(kib)) for name, kib in (arg.split("=") for arg in sys.argv[4:]))
runs = {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("run_type") == "iteration" and not b.get("error_occurred"):
        runs.setdefault(b["run_name"].removesuffix("/real_time"), []).append(b["real_time"])
median = {name: statistics.median(times) for name, times in runs.items()}
builds = [b for b in ["AllCoresBefore", "AllCores"] if b + "/Default" in median]
print(f"\none photo on all cores ({os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the end);"
      f" medians of {len(runs['Floor/Djpeg'])} interleaved runs")
print(f"{'case':>44} " + " ".join(f"{'before' if b.endswith('Before') else 'now':>16}" for b in builds) + "   goal")
rows = [("default -o / djpeg", "Default", "Floor/Djpeg", 1.0),
        ("--pick in the last rows / default", "PickLast", "Default", 1.1),
        ("--sample in the last rows / default", "SampleLast", "Default", 1.1),
        ("default -o with restart markers / djpeg on it", "RestartDefault", "Floor/DjpegRestart", 1.0),
        ("-s with restart markers / djpeg on it", "RestartStats", "Floor/DjpegRestart", 0.35),
        ("-s without / djpeg", "Stats", "Floor/Djpeg", 0.8),
        ("-f -o / default", "Filter", "Default", 1.3),
        ("--auto-orient -o (6) / default unturned", "AutoOrient", "Default", 1.3),
        ("progressive -o / djpeg on it", "Progressive", "Floor/DjpegProgressive", 1.1)]
for text, case, reference, goal in rows:
    cells = []
    for b in builds:
        ref = median[reference] if reference.startswith("Floor/") else median[b + "/" + reference]
        cells.append(f"{median[b + '/' + case]:7.1f} ms {median[b + '/' + case] / ref:5.2f}x")
    print(f"{text:>44} " + " ".join(f"{c:>16}" for c in cells) + f"   <= {goal}")
passed, decoded = median["RowsOfOneDecoder/PassedOver"], median["RowsOfOneDecoder/Decoded"]
print(f"{'passing over rows / decoding them':>44} {passed:7.1f} ms / {decoded:5.1f} ms = {passed / decoded:4.2f}"
      " (one decoder: the cost of the rows above a part)")
for b in builds:
    print(f"{'-f peak memory, ' + ('before' if b.endswith('Before') else 'now'):>44} "
          f"{peaks[b + '/Filter'] * 1024 / (width * height):5.2f} bytes a pixel (goal <= 4),"
          f" default {peaks[b + '/Default'] * 1024 / (width * height):5.2f},"
          f" --pick in the last rows {peaks[b + '/PickLast'] * 1024 / (width * height):5.2f}")
PY
}
if [ -n "${SELKORA_BENCH_ALL_CORES:-}" ]; then
  all_cores_table
  exit 0
fi
peak_kib=$(peak "$photo")
modes=()
# The modes of bench/jpeg_bench.cpp, with the same options.
for mode in "Default:$colour" "Feather:$colour --feather 20" "Hue:--hue 20,15" "KeepMetadata:$colour --keep-metadata" \
            "AutoOrient:$colour --auto-orient" \
            "ThreeKeptOneExcluded:-c 200,150,120/40 -c 60,120,200/30 -c 130,190,90/30 --exclude 210,160,130/10" \
            "DeltaE:-c 200,150,120 --delta-e 8" "Connected:$colour --connected --seed 1115,105" \
            "Sample:--sample 1015,5,1215,205" "Keep:--keep 3350,3250" \
            "GreyLuma:$colour --grey luma" "Preview:$colour --preview $root/build/bench/preview.jpg" \
            "Grow:$colour --grow 10" "Shrink:$colour --shrink 10" "Soften:$colour --soften 10" "Refine:$colour --refine"; do
  # shellcheck disable=SC2086 # the options are words
  modes+=("${mode%%:*}=$(peak ${mode#*:} "$exif_photo")")
done
for tool in "Grainy:$root/build/native/tools/selkora-cli" ${before:+"GrainyBefore:$before"}; do
  for mode in Go:-s Filter:"-f -s"; do
    # shellcheck disable=SC2086 # the options are words
    modes+=("${tool%%:*}/${mode%%:*}=$(peak_of "${tool#*:}" $colour ${mode#*:} "$grainy_photo")")
  done
done
# The sizes of the PNG outputs, now and before.
sizes=()
for name in Outputs ${before:+OutputsBefore}; do
  tool="$root/build/native/tools/selkora-cli"
  [ "$name" = OutputsBefore ] && tool=$before
  "$tool" -c 200,150,120 -t 40 -o "$root/build/bench/out.png" -m "$root/build/bench/mask.png" "$photo12"
  sizes+=("$name/picture=$(stat -c %s "$root/build/bench/out.png")" "$name/mask=$(stat -c %s "$root/build/bench/mask.png")")
done
python3 - "$results" "$(stat -c %s "$photo")" "$width" "$height" "$peak_kib" "${modes[@]}" -- "${sizes[@]}" <<'PY'
import json, os, statistics, sys
results, file_size, width, height, peak_kib = sys.argv[1], *map(int, sys.argv[2:6])
split = sys.argv.index("--")
mode_peaks = dict((name, int(kib)) for name, kib in (arg.split("=") for arg in sys.argv[6:split]))
sizes = dict((name, int(size)) for name, size in (arg.split("=") for arg in sys.argv[split + 1:]))
runs = {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("run_type") == "iteration" and not b.get("error_occurred"):
        name = b["run_name"].removesuffix("/real_time")
        if name.startswith("ToolPreview/"):
            name = "ToolMode/" + name.split("/")[1]
        keep_mode = name.startswith(("ToolMode/", "ToolColours/", "Grainy", "Outputs", "RowsOfOneDecoder/"))
        runs.setdefault(name if keep_mode else name.split("/")[0], []).append(b)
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
print("\nthe tool's modes beside its default on the photo with metadata (orientation 6)")
reference = median["ToolMode/Default"]
# --keep's goal holds its refined edge.
goals = {"Feather": 1.3, "Hue": 1.3, "KeepMetadata": 1.3, "AutoOrient": 1.3, "ThreeKeptOneExcluded": 1.2,
         "DeltaE": 1.3, "Connected": 1.5, "Sample": 1.1, "Keep": 1.8, "GreyLuma": 1.05,
         "Preview": 1.2, "Grow": 1.2, "Shrink": 1.2, "Soften": 1.2, "Refine": 1.5}
for mode in ["Default", *goals]:
    time = median["ToolMode/" + mode]
    goal = f"   goal <= {goals[mode]}" if mode in goals else ""
    extra = (mode_peaks[mode] - mode_peaks["Default"]) * 1024 / pixels
    print(f"{mode:>20} {time:8.1f} ms = {time / reference:5.2f}x{goal:<14}"
          f"   peak memory {mode_peaks[mode] / 1024:7.1f} MiB = {mode_peaks[mode] / mode_peaks['Default']:5.2f}x"
          f" = default {extra:+.2f} bytes per pixel")
print("(Connected, Grow, Shrink, Soften and Refine: memory goal <= default + 1 byte per pixel)")
if "ToolColours/Default_P3" in median:
    print(f"\nthe photo in Display P3, tagged, beside the same numbers untagged ({os.cpu_count()} cores,"
          f" load {os.getloadavg()[0]:.1f} at the end)")
for mode, goal in [("Default", 1.10), ("DeltaE", 1.15), ("Hue", 1.10)] if "ToolColours/Default_P3" in median else []:
    tagged, untagged = median[f"ToolColours/{mode}_P3"], median[f"ToolColours/{mode}_Untagged"]
    print(f"{mode:>20} {tagged:8.1f} ms / {untagged:8.1f} ms = {tagged / untagged:5.2f}x   goal <= {goal}")
print("\nFilter beside Go on the photo with sensor grain (-c 200,150,120 -t 40 -s -o out.jpg)")
for build in ["Grainy", "GrainyBefore"]:
    if build + "/Go" not in median:
        continue
    go, filtered = median[build + "/Go"], median[build + "/Filter"]
    peak_go, peak_filter = mode_peaks[build + "/Go"] * 1024, mode_peaks[build + "/Filter"] * 1024
    print(f"{'this build' if build == 'Grainy' else 'before':>20} -f {filtered:8.1f} ms / {go:8.1f} ms = "
          f"{filtered / go:5.2f}x   goal <= 2.0;   peak memory -f {peak_filter / 2**20:7.1f} MiB = "
          f"{peak_filter / pixels:5.2f} bytes per pixel (goal <= 5), without {peak_go / 2**20:7.1f} MiB")
if "GrainyBefore/Go" in median:
    print(f"{'':>20} this build / before: -f time {median['Grainy/Filter'] / median['GrainyBefore/Filter']:5.2f}x, "
          f"-f peak memory {mode_peaks['Grainy/Filter'] / mode_peaks['GrainyBefore/Filter']:5.2f}x")
print("\nPNG outputs on the 12-megapixel photo, beside the picture as JPEG")
jpeg = median["Outputs/PictureJpeg"]
for mode, goal in [("PicturePng", 4.0), ("PictureJpegMaskPng", 1.2)]:
    time = median["Outputs/" + mode]
    print(f"{mode:>19} {time:8.1f} ms / {jpeg:8.1f} ms = {time / jpeg:5.2f}x   goal <= {goal}")
if "OutputsBefore/PictureJpeg" in median:
    print("\nagainst the build in SELKORA_BENCH_BEFORE (time and bytes: now / before)")
    for mode in ["PictureJpeg", "PicturePng", "PictureJpegMaskPng"]:
        now, then = median["Outputs/" + mode], median["OutputsBefore/" + mode]
        print(f"{mode:>19} {now:8.1f} ms / {then:8.1f} ms = {now / then:5.2f}x")
    for output in ["picture", "mask"]:
        now, then = sizes["Outputs/" + output], sizes["OutputsBefore/" + output]
        print(f"{output + ' PNG':>19} {now:10d} B / {then:10d} B = {now / then:5.2f}x")
PY
all_cores_table
echo
bash "$root/bench/tool_formats_bench.sh" "$repetitions"
