#!/usr/bin/env bash
# selkora-cli.exe under Wine: the same bytes as the Linux tool for the same photo and options,
# also for photos in Adobe RGB and through the standard input and output, Unicode names end to end, control characters in names escaped, inputs known by file identity,
# the other photo formats, outputs whole or absent, the progress line in a console, and the Linux tool's exit statuses.
#   windows_cli_test.sh SELKORA_CLI_EXE LINUX_SELKORA_CLI WINDOW_PROBE_EXE
set -uo pipefail
cli=$(realpath "$1")
linux_cli=$2
probe_exe=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../scripts/wine-run.sh"
. "$here/../wine_session.sh"

"$runner" "$cli" --version >/dev/null 2>&1
[ $? -eq 77 ] && { echo "skipped: this machine cannot run $(basename "$cli")"; exit 77; }
[ -x "$linux_cli" ] || { echo "skipped: no Linux selkora-cli at $linux_cli to compare with"; exit 77; }

wine_session cli
keep_wine_up "$probe_exe"

cd "$work" || fail "no work folder"
windows() { "$runner" "$cli" "$@"; }
convert -size 96x64 xc:'#2040c0' -fill '#d02020' -draw 'circle 48,32 48,10' -fill '#30c040' \
  -draw 'rectangle 4,4 20,20' -quality 92 photo.jpg || fail "cannot make the photo"
before=$(sha256sum photo.jpg)

# The same photo and options give the same bytes; both paths of the tool (band by band, and
# whole images for --pick and --filter, or --connected, whose first look the photo's height
# lets two decoders share), both formats for picture and mask.
cases=(
  "-c 208,32,32 -t 60|picture.jpg|mask.png"
  "-p 48,32 --filter|picture.png|mask.jpg"
  "-c 208,32,32 -t 60 --connected --seed 48,32|picture.jpg|mask.png"
  "--hue 0,30 --feather 20|picture.jpg|mask.png"
  "-c #30c040 -t 40,60,40 -q 75 --sampling 444|picture.jpg|mask.png"
)
for case in "${cases[@]}"; do
  IFS='|' read -r options picture mask <<<"$case"
  mkdir -p linux win
  # shellcheck disable=SC2086
  "$linux_cli" $options -o "linux/$picture" -m "linux/$mask" photo.jpg || fail "Linux tool: $options"
  # shellcheck disable=SC2086
  windows $options -o "win/$picture" -m "win/$mask" photo.jpg || fail "Windows tool: $options"
  for file in "$picture" "$mask"; do
    cmp -s "linux/$file" "win/$file" || fail "$options: $file differs from the Linux tool's"
  done
  rm -rf linux win
done

# Photos in Adobe RGB: one that its EXIF block marks so (colour space uncalibrated, index
# "R03"), and the picture the Linux tool makes of it, which carries the profile. Both tools
# decide by the colours shown and write the same bytes.
{
  head -c 2 photo.jpg
  printf '\xff\xe1\x00\x52Exif\x00\x00II\x2a\x00\x08\x00\x00\x00'
  printf '\x01\x00\x69\x87\x04\x00\x01\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00'
  printf '\x02\x00\x01\xa0\x03\x00\x01\x00\x00\x00\xff\xff\x00\x00\x05\xa0\x04\x00\x01\x00\x00\x00\x38\x00\x00\x00\x00\x00\x00\x00'
  printf '\x01\x00\x01\x00\x02\x00\x04\x00\x00\x00R03\x00\x00\x00\x00\x00'
  tail -c +3 photo.jpg
} >adobe-exif.jpg
"$linux_cli" -c 0,0,0 -t 255 -o adobe-icc.jpg adobe-exif.jpg || fail "Linux tool on the Adobe RGB photo"
grep -q ICC_PROFILE adobe-icc.jpg || fail "the Linux tool's picture of an Adobe RGB photo carries no profile"
for case in "adobe-exif.jpg|-c 208,32,32 --delta-e 12|picture.png" "adobe-exif.jpg|-p 48,32 --filter --to-srgb|picture.jpg" \
  "adobe-icc.jpg|--hue 0,30 --feather 20 --preview preview.jpg|picture.jpg"; do
  IFS='|' read -r input options picture <<<"$case"
  mkdir -p linux win
  # shellcheck disable=SC2086
  (cd linux && "$linux_cli" $options -o "$picture" -m mask.png "../$input") || fail "Linux tool: $input $options"
  # shellcheck disable=SC2086
  (cd win && "$runner" "$cli" $options -o "$picture" -m mask.png "../$input") || fail "Windows tool: $input $options"
  for file in linux/*; do
    cmp -s "$file" "win/${file#linux/}" || fail "$input $options: ${file#linux/} differs from the Linux tool's"
  done
  rm -rf linux win
done
# One photo of each other format, made by the build machine's own tools: the Windows tool's
# libraries give the same pixels.
bash "$here/../formats/make_samples.sh" samples >/dev/null 2>&1 || fail "cannot make the photos of the other formats"
for sample in samples/sample.png samples/sample.tif samples/sample.webp samples/sample.heic samples/sample.avif; do
  "$linux_cli" -c 160,80,80 -t 60 -o linux.jpg -m linux.png "$sample" || fail "Linux tool on $sample"
  windows -c 160,80,80 -t 60 -o win.jpg -m win.png "$sample" || fail "Windows tool on $sample"
  cmp -s linux.jpg win.jpg && cmp -s linux.png win.png || fail "$sample: the outputs differ from the Linux tool's"
done
rm -f linux.jpg linux.png win.jpg win.png

# '-': the standard input from a pipe or a file, the standard output into a pipe or a file, in
# binary, the same bytes.
"$linux_cli" -c 208,32,32 -o linux.jpg -m linux.png photo.jpg || fail "Linux tool for the standard streams"
cat photo.jpg | windows -c 208,32,32 -o - - | cat >piped.jpg || fail "Windows tool through pipes"
cmp -s linux.jpg piped.jpg || fail "the picture through pipes differs from the Linux tool's"
windows -c 208,32,32 --format png -m - - <photo.jpg >redirected.png || fail "Windows tool through redirections"
cmp -s linux.png redirected.png || fail "the mask through redirections differs from the Linux tool's"

# Unicode names, also outside the basic plane, in and out.
name=$'фото \xf0\x9f\x93\xb7 写真'
cp photo.jpg "$name.jpg"
out=$'выход'
windows -c 208,32,32 --stats -d "$out" -M "$name.jpg" >stats.txt || fail "a Unicode name failed"
[ -f "$out/$name.jpg" ] && [ -f "$out/$name.mask.png" ] || fail "no Unicode outputs: $(ls "$out" 2>&1)"
"$linux_cli" -c 208,32,32 -o linux.jpg "$name.jpg" || fail "Linux tool on the Unicode name"
cmp -s linux.jpg "$out/$name.jpg" || fail "the picture of the Unicode name differs"
grep -q "^$name.jpg: 96x64, " stats.txt || fail "--stats names the photo as: $(cat stats.txt)"

# An input is never an output, whatever the name: a hard link is the same file.
ln photo.jpg alias.jpg
windows -c 208,32,32 -o alias.jpg photo.jpg 2>err.txt
[ $? -eq 1 ] || fail "writing over the input through a link did not fail with status 1"
grep -q "refusing to overwrite the input file" err.txt || fail "no refusal: $(cat err.txt)"
[ "$(sha256sum photo.jpg)" = "$before" ] || fail "the input changed"

# A failed output leaves the old file whole and nothing beside it; one bad INPUT does not stop
# the others; the statuses are the Linux tool's.
printf 'old' >keep.jpg
printf 'not a photo' >bad.jpg
windows -o keep.jpg bad.jpg 2>/dev/null
[ $? -eq 1 ] || fail "a bad input did not give status 1"
[ "$(cat keep.jpg)" = old ] || fail "the old output was not left whole"
windows -d batch bad.jpg photo.jpg 2>/dev/null
[ $? -eq 1 ] || fail "a batch with a bad input did not give status 1"
[ -f batch/photo.jpg ] && [ ! -e batch/bad.jpg ] || fail "the batch wrote: $(ls batch)"
[ -z "$(find . -name '.selkora-*')" ] || fail "left behind: $(find . -name '.selkora-*')"
# The command prompt passes patterns on; the tool expands them as a POSIX shell would.
windows -d globbed 'ph*.jpg' || fail "a pattern failed"
[ "$(ls globbed)" = photo.jpg ] || fail "the pattern 'ph*.jpg' gave: $(ls globbed)"
# In a console the progress line counts the photos. Wine draws its
# console on the terminal that `script` gives it, spaces as cursor moves: compare without them.
script -qec "'$runner' '$cli' -j 1 -d console photo.jpg alias.jpg bad.jpg" /dev/null >console.txt 2>&1
progress=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt | tr -d ' \r\n')
grep -qF "selkora-cli:2of3done" <<<"$progress" && grep -qF "selkora-cli:3of3done,1failed" <<<"$progress" \
  || fail "no progress line in the console: $progress"
# A name cannot forge lines of output: its control characters are escaped, as on Linux.
windows -o x.jpg $'no\x1bsuch\nphoto.jpg' 2>err.txt
[ $? -eq 1 ] || fail "a missing input did not give status 1"
grep -qF 'no\x1bsuch\nphoto.jpg: ' err.txt && ! grep -q $'\x1b' err.txt \
  || fail "the name reached the console raw: $(cat -v err.txt)"
windows -c 1,2 -o x.jpg photo.jpg 2>/dev/null
[ $? -eq 2 ] || fail "a usage error did not give status 2"
# The option at fault is named as typed, as the Linux tool names it.
for arguments in "--stats -zf photo.jpg" "-o -- -x.jpg" "--filter=1 -s photo.jpg" "-s photo.jpg --colour"; do
  # shellcheck disable=SC2086
  windows $arguments 2>err.txt
  # shellcheck disable=SC2086
  "$linux_cli" $arguments 2>linux-err.txt
  [ "$(tr -d '\r' <err.txt)" = "$(cat linux-err.txt)" ] || fail "$arguments: $(cat err.txt) against $(cat linux-err.txt)"
done
echo "PASS: same bytes as the Linux tool, standard streams, Unicode names, input identity, whole outputs, patterns, console progress, escaped names, statuses"
