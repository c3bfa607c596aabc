#!/usr/bin/env bash
# Builds everything, each build from its preset in CMakePresets.json: the native engine, tool
# and tests (build/native), the same for 32-bit Linux (build/linux32, run under qemu-i386), and
# the Windows program and tests for 32-bit (build/win32, the shipped program) and 64-bit Windows
# (build/win64). The cross builds' libraries are cross-built first, once, into build/deps.
#   build.sh [native|linux32|win32|win64]...     (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p build
jobs=$(nproc)

configure_and_build() {
  local preset=$1
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 \
      || { cat "build/$preset.configure.log" >&2; exit 1; }
  fi
  cmake --build --preset "$preset" -j "$jobs"
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(native linux32 win32 win64)
for target in "${targets[@]}"; do
  case "$target" in
    native) ;;
    linux32)
      echo "== libjpeg, lcms2 and the image readers' libraries for $target"
      scripts/build-libjpeg.sh i686-linux-gnu build/deps
      scripts/build-image-libs.sh i686-linux-gnu build/deps
      scripts/build-lcms2.sh i686-linux-gnu build/deps
      ;;
    win32 | win64)
      triple=i686-w64-mingw32
      [ "$target" = win64 ] && triple=x86_64-w64-mingw32
      echo "== libjpeg, libpng, lcms2 and the image readers' libraries for $target"
      scripts/build-libjpeg.sh "$triple" build/deps
      scripts/build-libpng-win.sh "$triple" build/deps
      scripts/build-image-libs.sh "$triple" build/deps
      scripts/build-lcms2.sh "$triple" build/deps
      ;;
    *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
  esac
  configure_and_build "$target"
done
