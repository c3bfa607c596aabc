#!/usr/bin/env bash
# Unpacks Debian's libjpeg-turbo source package into DEPS_DIR/libjpeg-turbo-src, once, and
# prints the folder of the unpacked source.
#   libjpeg-source.sh DEPS_DIR
exec "$(dirname "$0")/debian-source.sh" libjpeg-turbo "$1"
