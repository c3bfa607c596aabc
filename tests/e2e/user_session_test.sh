#!/usr/bin/env bash
# A user's session with the real program under Wine, driven with X input events (xdotool):
# Load a photo through the file dialog, click a colour in the photo, Go, Filter, Mask, Picture,
# Save under a new name; then the file written is checked with djpeg and ImageMagick, and no
# other file may have changed. Last, a file that is not a JPEG shows the error box.
#   user_session_test.sh SELKORA_EXE WINDOW_PROBE_EXE
set -uo pipefail
program=$(realpath "$1")
probe_exe=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../scripts/wine-run.sh"

. "$here/../wine_session.sh"

# The runner answers 77 where this machine cannot run the program's architecture.
"$runner" "$probe_exe" wait "no window has this title" 0 >/dev/null 2>&1
[ $? -eq 77 ] && { echo "skipped: this machine cannot run $(basename "$program")"; exit 77; }

wine_session session

winpath() { echo "Z:${1//\//\\}"; }
probe() { "$runner" "$probe_exe" "$@"; }
title="Selkora v${SELKORA_VERSION:?set by CTest}"
click() {
  local at
  at=$(probe centre "$title" "$1") || fail "no control '$1' on the window"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
  sleep 0.4
}
type_into_dialog() {
  sleep 1.5
  xdotool type --delay 15 "$1"
  xdotool key Return
  sleep 1.5
}
snapshot() { (cd "$work/photos" && sha256sum -- * | grep -v ' result.jpg$'); }

mkdir -p "$work/photos"
photo="$work/photos/photo.jpg"
convert -size 400x300 xc:'#2040c0' -fill '#d02020' -draw 'circle 200,150 200,60' \
  -fill '#d02020' -draw 'point 30,30' -quality 95 "$photo" || fail "cannot make the photo"
cp "$photo" "$work/photos/other.jpg"
convert -size 8x8 xc:red "png:$work/photos/not-a-photo.jpg"
before=$(snapshot)

"$runner" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
cleanup+=("kill $program_pid 2>/dev/null")
probe wait "$title" 30 || fail "the window did not open with the caption '$title'"

click "Load"
type_into_dialog "$(winpath "$photo")"
click "view:2"            # the red disc, in the middle of the photo
click "Go !"
click "Filter"
click "Mask"
click "Picture"
click "Save"
type_into_dialog "$(winpath "$work/photos/result")"

result="$work/photos/result.jpg"
# Wine can take seconds to close the dialog and hand the name over.
for _ in $(seq 75); do [ -f "$result" ] && break; sleep 0.2; done
[ -f "$result" ] || fail "Save wrote no result.jpg"
[ "$(identify -format '%w %h' "$result")" = "400 300" ] || fail "the result is not 400 x 300"
header=$(djpeg -verbose -verbose "$result" 2>&1 >/dev/null)
grep -q "JFIF APP0 marker: version 1.01, density 1x1  0" <<<"$header" || fail "no JFIF 1.01 header"
grep -q "Start Of Frame 0xc0" <<<"$header" || fail "not baseline"
grep -q "Component 1: 2hx2v q=0" <<<"$header" || fail "not 4:2:0"
# The first row of the quality-90 luminance and chrominance tables.
grep -qE "^ +3 +2 +2 +3 +5 +8 +10 +12$" <<<"$header" || fail "not the quality-90 luminance table"
grep -qE "^ +3 +4 +5 +9 +20 +20 +20 +20$" <<<"$header" || fail "not the quality-90 chrominance table"
# The red disc keeps its colour; the blue field and the lone red speck (gone with Filter) are grey.
read -r r g b < <(convert "$result" -format '%[fx:int(255*p{200,150}.r)] %[fx:int(255*p{200,150}.g)] %[fx:int(255*p{200,150}.b)]' info:)
[ "$r" -gt 180 ] && [ "$g" -lt 70 ] && [ "$b" -lt 70 ] || fail "the disc lost its colour ($r $g $b)"
for at in "10,10" "30,30"; do
  read -r r g b < <(convert "$result" -format "%[fx:int(255*p{$at}.r)] %[fx:int(255*p{$at}.g)] %[fx:int(255*p{$at}.b)]" info:)
  [ $((r > g ? r - g : g - r)) -le 6 ] && [ $((g > b ? g - b : b - g)) -le 6 ] || fail "($at) is not grey ($r $g $b)"
done
[ "$(snapshot)" = "$before" ] || fail "another file of the folder changed"

# A file that is not a JPEG, typed into the file name box.
click "edit:1"
xdotool key End key shift+Home
xdotool type --delay 10 "$(winpath "$work/photos/not-a-photo.jpg")"
click "Go !"
probe wait "Selkora" 10 || fail "no error box"
message=$(probe text "Selkora" | tr -d '\r')
[ "$message" = "Erreur JPEG #53." ] || fail "the error box says '$message'"
probe press "Selkora" 1

probe close "$title"
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$program_pid" || fail "the program ended with status $?"
echo "PASS: a user's session: load, pick, Go, Filter, Mask, Picture, Save, error box"
