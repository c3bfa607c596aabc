#!/usr/bin/env bash
# Unpacks a Debian source package into DEPS_DIR/PACKAGE-src, once, and prints the folder of
# the unpacked source. Where the newest version's source cannot be fetched (a security update
# whose source the mirror lacks), the release's own version is taken.
#   debian-source.sh PACKAGE DEPS_DIR
set -euo pipefail
package=$1
src_parent="$(mkdir -p "$2" && cd "$2" && pwd)/$package-src"
if ! ls -d "$src_parent"/*/ >/dev/null 2>&1; then
  rm -rf "$src_parent" && mkdir -p "$src_parent"
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  (cd "$src_parent" \
     && { apt-get source --download-only -q "$package" >/dev/null 2>&1 \
          || { rm -f ./*; apt-get source --download-only -q "$package/$release" >/dev/null; }; } \
     && dpkg-source -x ./*.dsc >/dev/null 2>&1)
fi
ls -d "$src_parent"/*/ | head -n 1
