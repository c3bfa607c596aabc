#!/usr/bin/env bash
# Installs the Debian packages Selkora needs to build, run and test, on Debian 12.
# Idempotent: when everything is there it only checks. Installing needs root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev
  g++-mingw-w64-i686 gcc-mingw-w64-i686 g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 mingw-w64-tools nasm
  libz-mingw-w64-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev liblcms2-dev
  libtiff-dev libwebp-dev libheif-dev netpbm webp libheif-examples meson
  g++-i686-linux-gnu gcc-i686-linux-gnu qemu-user libpng-dev:i386 zlib1g-dev:i386
  googletest libgtest-dev libbenchmark-dev
  wine wine32:i386 wine64 xvfb xauth xdotool x11-utils imagemagick librsvg2-bin
  nsis help2man
  hyperfine python3 time
  clang libclang-rt-14-dev clang-format
)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

has_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}

# Source entries let the Windows build fetch libjpeg-turbo's Debian source package.
add_deb_src() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/selkora-deb-src.sources
  elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      > /etc/apt/sources.list.d/selkora-deb-src.list
  else
    cat > /etc/apt/sources.list.d/selkora-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
}

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages or sources, and installing them needs root" >&2
    exit 1
  fi
}

update_needed=""
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_root
  dpkg --add-architecture i386
  update_needed=1
fi
if ! has_deb_src; then
  need_root
  add_deb_src
  update_needed=1
fi
missing=$(missing_packages)
if [ -n "$missing" ] || [ -n "$update_needed" ]; then
  need_root
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  missing=$(missing_packages)
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
  fi
fi
