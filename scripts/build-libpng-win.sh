#!/usr/bin/env bash
# Cross-builds libpng (static) for Windows from Debian's source package, against the MinGW zlib
# that Debian ships (libz-mingw-w64-dev), and installs it into DEPS_DIR/TRIPLE, where the build
# of that target finds it.
#   build-libpng-win.sh TRIPLE DEPS_DIR      TRIPLE: i686-w64-mingw32 or x86_64-w64-mingw32
# Does nothing when it is installed there already.
set -euo pipefail
triple=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/dependency.sh"
toolchain=$(toolchain_of "$triple")
installed libpng "$deps/$triple" && exit 0

src=$("$root/scripts/debian-source.sh" libpng1.6 "$deps")
build_and_install libpng "$src" "$deps/$triple" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
