#!/usr/bin/env bash
# Cross-builds libjpeg-turbo (API 62, static, with its SIMD code) from Debian's source package
# and installs it into DEPS_DIR/TRIPLE, where the build of that target finds it.
#   build-libjpeg.sh TRIPLE DEPS_DIR    TRIPLE: i686-w64-mingw32, x86_64-w64-mingw32 (Windows),
#                                       i686-linux-gnu (32-bit Linux)
# Does nothing when it is installed there already.
set -euo pipefail
triple=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/dependency.sh"
toolchain=$(toolchain_of "$triple")
installed libjpeg-turbo "$deps/$triple" && exit 0

src=$("$root/scripts/debian-source.sh" libjpeg-turbo "$deps")
build_and_install libjpeg-turbo "$src" "$deps/$triple" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
