#!/usr/bin/env bash
# Cross-builds LittleCMS 2 (static) from Debian's source package with its configure script and
# installs the library, its headers and its pkg-config file into DEPS_DIR/TRIPLE, where the
# build of that target finds it.
#   build-lcms2.sh TRIPLE DEPS_DIR    TRIPLE: i686-w64-mingw32, x86_64-w64-mingw32 (Windows),
#                                     i686-linux-gnu (32-bit Linux)
# Does nothing when it is installed there already.
set -euo pipefail
triple=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/dependency.sh"
compiler=$(c_compiler_of "$triple")
installed lcms2 "$deps/$triple" && exit 0

src=$("$root/scripts/debian-source.sh" lcms2 "$deps")
prefix="$deps/$triple"
build="$prefix-lcms2-build"
rm -rf "$build" && mkdir -p "$build"
# Only the library: its programs would need libjpeg and libtiff for the target.
{
  (cd "$build" \
     && "$src/configure" --host="$triple" --prefix="$prefix" CC="$compiler" \
          --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib \
     && make -C src -j "$(nproc)" install \
     && make -C include install \
     && make install-pkgconfigDATA)
} >"$build.log" 2>&1 || { tail -50 "$build.log" >&2; exit 1; }
rm -rf "$build"
touch "$prefix/lcms2.installed"
