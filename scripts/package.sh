#!/usr/bin/env bash
# Makes the release packages into dist/: the installer and the portable zip of the 32-bit and
# of the 64-bit Windows build, and the Debian package of selkora-cli from the native build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh native win32 win64
rm -rf dist
mkdir -p dist
for dir in build/win32 build/win64 build/native; do
  echo "== packages of $dir"
  rm -rf "$dir/packages"
  cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >"$dir/packages.log" 2>&1 \
    || { cat "$dir/packages.log" >&2; exit 1; }
  find "$dir/packages" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' -o -name '*.deb' \) -exec cp {} dist/ \;
done
ls -l dist
