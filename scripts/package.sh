#!/usr/bin/env bash
# Makes the release packages into dist/: the installer and the portable zip of the 32-bit and
# of the 64-bit Windows build, and the Debian package of selkora-cli from the native build.
#   package.sh [all|deb|windows]      (default: all; deb needs the native build alone)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
case "${1:-all}" in
  all) builds=(native win32 win64) ;;
  deb) builds=(native) ;;
  windows) builds=(win32 win64) ;;
  *) echo "package.sh: unknown set ${1}: all, deb or windows" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/build.sh "${builds[@]}"
rm -rf dist
mkdir -p dist
for build in "${builds[@]}"; do
  dir=build/$build
  echo "== packages of $dir"
  rm -rf "$dir/packages"
  cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >"$dir/packages.log" 2>&1 \
    || { cat "$dir/packages.log" >&2; exit 1; }
  find "$dir/packages" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' -o -name '*.deb' \) -exec cp {} dist/ \;
done
ls -l dist
