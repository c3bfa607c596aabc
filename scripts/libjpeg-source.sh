#!/usr/bin/env bash
# Unpacks Debian's libjpeg-turbo source package into DEPS_DIR/libjpeg-turbo-src, once, and
# prints the folder of the unpacked source.
#   libjpeg-source.sh DEPS_DIR
set -euo pipefail
src_parent="$(mkdir -p "$1" && cd "$1" && pwd)/libjpeg-turbo-src"
if ! ls -d "$src_parent"/libjpeg-turbo-*/ >/dev/null 2>&1; then
  rm -rf "$src_parent" && mkdir -p "$src_parent"
  (cd "$src_parent" && apt-get source --download-only -q libjpeg-turbo >/dev/null \
     && dpkg-source -x ./*.dsc >/dev/null 2>&1)
fi
ls -d "$src_parent"/libjpeg-turbo-*/ | head -n 1
