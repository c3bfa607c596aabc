#!/usr/bin/env bash
# Builds everything: the native engine, tool and tests (build/native), the same for 32-bit
# Linux (build/linux32, run under qemu-i386), and the Windows program and tests for 32-bit
# (build/win32, the shipped program) and 64-bit Windows (build/win64).
#   build.sh [native|linux32|win32|win64]...     (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
mkdir -p "$build"
jobs=$(nproc)

configure_and_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.configure.log" 2>&1 \
      || { cat "$dir.configure.log" >&2; exit 1; }
  fi
  cmake --build "$dir" -j "$jobs"
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(native linux32 win32 win64)
for target in "${targets[@]}"; do
  case "$target" in
    native) configure_and_build "$build/native" ;;
    linux32)
      echo "== libjpeg for $target"
      "$root/scripts/build-libjpeg.sh" i686-linux-gnu "$build/deps"
      configure_and_build "$build/$target" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i686.cmake" \
        -DSELKORA_DEPS_DIR="$build/deps"
      ;;
    win32 | win64)
      arch=i686
      [ "$target" = win64 ] && arch=x86_64
      echo "== libjpeg and libpng for $target"
      "$root/scripts/build-libjpeg.sh" "$arch-w64-mingw32" "$build/deps"
      "$root/scripts/build-libpng-win.sh" "$arch-w64-mingw32" "$build/deps"
      configure_and_build "$build/$target" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DSELKORA_DEPS_DIR="$build/deps"
      ;;
    *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
  esac
done
