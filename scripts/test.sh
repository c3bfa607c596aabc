#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: natively, the 32-bit Linux
# build under qemu-i386, and the Windows builds under Wine (one fresh Wine prefix and one Xvfb
# display for the whole run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

echo "== set-up"
bash scripts/setup.sh
echo "== formatting"
format_status=0
bash scripts/check-format.sh || format_status=1
echo "== build"
bash scripts/build.sh

. scripts/xvfb.sh
WINEPREFIX=$(mktemp -d /tmp/selkora-test-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_xvfb
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
start_xvfb
echo "== Wine prefix"
export WINELOADER=/usr/lib/wine/wine64
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# Windows that Wine manages itself close at once; with no window manager under Xvfb, each
# managed window costs seconds to close.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
unset WINELOADER

status=$format_status
# win64 last: where 32-bit programs cannot run, the win32 tests all report skipped.
for dir in native linux32 win32 win64; do
  echo "== tests: $dir"
  ctest --preset "$dir" -j "$(nproc)" || status=1
done
echo "== the run command, as a newcomer starts it"
bash tests/run/run_command_test.sh || status=1
exit $status
