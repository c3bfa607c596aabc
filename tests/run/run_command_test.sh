#!/usr/bin/env bash
# The run command as a newcomer starts it: no X display and no Wine prefix yet. Its window must
# open with its caption; once the window is closed, the command must end with status 0.
#   run_command_test.sh         (after the Windows builds)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=win64
/usr/lib/wine/wine --version >/dev/null 2>&1 && target=win32
title="Selkora v$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/$target/CMakeCache.txt")"
probe_exe="$root/build/$target/tests/e2e/window_probe.exe"

work=$(mktemp -d /tmp/selkora-run-test.XXXXXX)
run_pid=
finish() {
  [ -n "$run_pid" ] && kill -- -"$run_pid" 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  run.sh: /' "$work/run.log" >&2
  exit 1
}

# A session of its own, so that what is left of it on a failure can be stopped.
env -u DISPLAY -u WINEPREFIX SELKORA_RUN_PREFIX="$work/prefix" \
  setsid bash "$root/scripts/run.sh" >"$work/run.log" 2>&1 </dev/null &
run_pid=$!

# Its virtual display, then its window there (X only: no Wine call may race the prefix's making).
display= window=
for _ in $(seq 600); do
  kill -0 "$run_pid" 2>/dev/null || fail "the run command ended before its window opened"
  [ -n "$display" ] || display=$(sed -n 's/.*virtual display \(:[0-9]*\)$/\1/p' "$work/run.log")
  [ -n "$display" ] && window=$(DISPLAY=$display xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$display" ] || fail "the run command named no virtual display"
[ -n "$window" ] || fail "no window with the caption '$title'"

DISPLAY=$display WINEPREFIX="$work/prefix" "$root/scripts/wine-run.sh" "$probe_exe" close "$title" \
  || fail "the window could not be closed"
for _ in $(seq 60); do
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$run_pid" 2>/dev/null && fail "the run command did not end when its window was closed"
wait "$run_pid"
status=$?
run_pid=
[ "$status" -eq 0 ] || fail "the run command ended with status $status"
echo "run command: the window opened with its caption on a machine without a display, and closed"
