#!/usr/bin/env bash
# Installs what is missing, builds the program and opens it under Wine, with a Wine prefix of
# its own inside the build folder (SELKORA_RUN_PREFIX names another). Uses the 32-bit program
# where this machine runs 32-bit Windows programs, the 64-bit one elsewhere. Without an X
# display, the window opens on a virtual one (Xvfb), whose name is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  target=win32 loader=/usr/lib/wine/wine
else
  target=win64 loader=/usr/lib/wine/wine64
fi
bash scripts/build.sh "$target"
export WINEPREFIX="${SELKORA_RUN_PREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all

# The display first: a prefix made without one leaves Wine with no display driver, and the
# program then cannot open its window.
if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb
  trap stop_xvfb EXIT
  echo "== no X display: the window opens on the virtual display $DISPLAY"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix in $WINEPREFIX"
  WINELOADER=$loader "$loader" wineboot --init >/dev/null 2>&1 || true
  # wineboot returns before the prefix is finished; the server ends once it is.
  wineserver -w
fi
status=0
scripts/wine-run.sh "build/$target/app/selkora.exe" "$@" || status=$?
exit $status
