#!/usr/bin/env bash
# Installs what is missing, builds the program and opens it under Wine, with a Wine prefix of
# its own inside the build folder. Uses the 32-bit program where this machine runs 32-bit
# Windows programs, the 64-bit one elsewhere. Without an X display, the window opens on a
# virtual one (Xvfb).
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
export WINEPREFIX="$root/build/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix in $WINEPREFIX"
  WINELOADER=$loader WINEDEBUG=-all "$loader" wineboot --init >/dev/null 2>&1 || true
fi
exec scripts/wine-run.sh "build/$target/app/selkora.exe" "$@"
