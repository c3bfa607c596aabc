#!/usr/bin/env bash
# Cross-builds the libraries of the image readers (static) from Debian's source packages for
# one target and installs them into DEPS_DIR/TRIPLE, beside libjpeg (and libpng), where the
# build of that target finds them: libwebp, libtiff (with libjpeg and zlib), libde265 and dav1d
# (HEVC and AV1 decoding) and libheif over both. Prints each library's build time.
#   build-image-libs.sh TRIPLE DEPS_DIR      (SELKORA_DEPS_JOBS: parallel jobs, all cores by default)
# Does nothing for a library installed there already.
set -euo pipefail
triple=$1
deps=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/dependency.sh"
toolchain=$(toolchain_of "$triple")
prefix="$deps/$triple"
jobs=${SELKORA_DEPS_JOBS:-$(nproc)}
static=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR= -DBUILD_SHARED_LIBS=OFF)
# 32-bit x86 code keeps its floating point in SSE2, as ours does, so that colour conversions
# round as in the 64-bit builds.
sse2=
case "$triple" in i686-*) sse2="-msse2 -mfpmath=sse" ;; esac
static+=(-DCMAKE_C_FLAGS="$sse2" -DCMAKE_CXX_FLAGS="$sse2")
# The static zlib of the target: MinGW's (libz-mingw-w64-dev).
zlib=(-DZLIB_INCLUDE_DIR="/usr/$triple/include" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a")
# For 32-bit Linux, Debian's i386 zlib, and the static libm (libtiff's search takes the shared one).
[ "$triple" = i686-linux-gnu ] && zlib=(-DZLIB_INCLUDE_DIR=/usr/include -DZLIB_LIBRARY=/usr/lib/i386-linux-gnu/libz.a
  -DCMath_LIBRARY=/usr/i686-linux-gnu/lib/libm.a)

timed() {  # LIBRARY COMMAND...: runs the build unless installed, and says how long it took
  local library=$1 start
  shift
  installed "$library" "$prefix" && return 0
  start=$(date +%s)
  "$@"
  echo "$library for $triple: $(($(date +%s) - start)) s on $jobs jobs"
}

timed libwebp build_and_install libwebp "$("$root/scripts/debian-source.sh" libwebp "$deps")" "$prefix" "${static[@]}" \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
  -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON

timed libtiff build_and_install libtiff "$("$root/scripts/debian-source.sh" tiff "$deps")" "$prefix" "${static[@]}" \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Djpeg=ON -Dzlib=ON -Dold-jpeg=OFF \
  -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" "${zlib[@]}" \
  -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Djpeg12=OFF

timed libde265 build_and_install libde265 "$("$root/scripts/debian-source.sh" libde265 "$deps")" "$prefix" "${static[@]}" \
  -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF

# dav1d builds with meson, from a cross file made from the toolchain's compilers.
build_dav1d() {
  local src build="$prefix-dav1d-build" cross="$prefix-dav1d.cross"
  src=$("$root/scripts/debian-source.sh" dav1d "$deps")
  local system=windows cpu=${triple%%-*}
  case "$triple" in *-linux-gnu) system=linux ;; esac
  local cc="$triple-gcc" ar="$triple-ar" strip="$triple-strip"
  case "$triple" in *-w64-mingw32) cc="$triple-gcc-posix" ;; esac
  cat >"$cross" <<CROSS
[built-in options]
c_args = '$sse2'
[binaries]
c = '$cc'
ar = '$ar'
strip = '$strip'
nasm = 'nasm'
[host_machine]
system = '$system'
cpu_family = '$([ "$cpu" = i686 ] && echo x86 || echo "$cpu")'
cpu = '$cpu'
endian = 'little'
CROSS
  rm -rf "$build"
  { meson setup "$build" "$src" --cross-file "$cross" --prefix "$prefix" --libdir lib --buildtype release \
      --default-library static -Denable_tools=false -Denable_tests=false -Dlogging=false \
    && ninja -C "$build" -j "$jobs" && ninja -C "$build" install; } >"$build.log" 2>&1 \
    || { tail -50 "$build.log" >&2; return 1; }
  rm -rf "$build" "$cross"
  touch "$prefix/dav1d-quiet.installed"
}
# Without its log, which a 32-bit build writes to the error output of every program that decodes
# an AV1 image ("Frame size limit reduced"): the tool's messages are its own.
timed dav1d-quiet build_dav1d

# libheif is told where its decoders are: its own search would look for them under the prefix
# twice over.
timed libheif build_and_install libheif "$("$root/scripts/debian-source.sh" libheif "$deps")" "$prefix" "${static[@]}" \
  -DLIBDE265_INCLUDE_DIR="$prefix/include" -DLIBDE265_LIBRARY="$prefix/lib/libde265.a" \
  -DDAV1D_INCLUDE_DIR="$prefix/include" -DDAV1D_LIBRARY="$prefix/lib/libdav1d.a" \
  -DWITH_LIBDE265=ON -DWITH_DAV1D=ON -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_X265=OFF \
  -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_KVAZAAR=OFF \
  -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF -DWITH_FFMPEG_DECODER=OFF -DENABLE_PLUGIN_LOADING=OFF \
  -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF -DWITH_GDK_PIXBUF=OFF -DWITH_REDUCED_VISIBILITY=OFF
