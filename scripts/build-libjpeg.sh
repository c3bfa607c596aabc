#!/usr/bin/env bash
# Cross-builds libjpeg-turbo (API 62, static, with its SIMD code) from Debian's source package.
#   build-libjpeg.sh ARCH DEPS_DIR      ARCH: i686 or x86_64 (Windows), linux-i686 (32-bit Linux)
# Installs into DEPS_DIR/libjpeg-ARCH; does nothing when that is there already.
set -euo pipefail
arch=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$deps/libjpeg-$arch"
[ -f "$prefix/lib/libjpeg.a" ] && exit 0

src=$("$root/scripts/debian-source.sh" libjpeg-turbo "$deps")

toolchain="$root/cmake/mingw-$arch.cmake"
[ "$arch" = linux-i686 ] && toolchain="$root/cmake/linux-i686.cmake"
build="$deps/libjpeg-build-$arch"
rm -rf "$build"
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm >"$build.log" 2>&1 \
  || { cat "$build.log" >&2; exit 1; }
cmake --build "$build" --target jpeg-static >>"$build.log" 2>&1 || { tail -50 "$build.log" >&2; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include"
cp "$build/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$build/jconfig.h" "$prefix/include/"
rm -rf "$build"
