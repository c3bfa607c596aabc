#!/usr/bin/env bash
# Cross-builds libpng (static) for Windows from Debian's source package, against the MinGW
# zlib that Debian ships (libz-mingw-w64-dev).
#   build-libpng-win.sh ARCH DEPS_DIR      ARCH: i686 or x86_64
# Installs into DEPS_DIR/libpng-ARCH; does nothing when that is there already.
set -euo pipefail
arch=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$deps/libpng-$arch"
[ -f "$prefix/lib/libpng.a" ] && exit 0

src=$("$root/scripts/debian-source.sh" libpng1.6 "$deps")

build="$deps/libpng-build-$arch"
rm -rf "$build"
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF >"$build.log" 2>&1 \
  || { cat "$build.log" >&2; exit 1; }
cmake --build "$build" --target png_static >>"$build.log" 2>&1 || { tail -50 "$build.log" >&2; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include"
cp "$build/libpng16.a" "$prefix/lib/libpng.a"
cp "$src/png.h" "$src/pngconf.h" "$build/pnglibconf.h" "$prefix/include/"
rm -rf "$build"
