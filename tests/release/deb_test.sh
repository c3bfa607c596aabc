#!/usr/bin/env bash
# The Debian package of selkora-cli: its files, dependencies that name the package of every
# library the tool loads, an install into a clean root with dpkg, and the installed tool at
# work. Also `cmake --install` of the build, the package's source.
#   deb_test.sh PACKAGES_DIR BUILD_DIR
set -uo pipefail
packages=$1
build=$2
version=${SELKORA_VERSION:?set by CTest}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one Debian package in $packages"
deb=${debs[0]}
work=$(mktemp -d /tmp/selkora-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT

[ "$(dpkg-deb -f "$deb" Package)" = selkora-cli ] || fail "the package is not named selkora-cli"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
[ "$files" = "./usr/bin/selkora-cli ./usr/share/doc/selkora-cli/THIRD-PARTY-NOTICES.txt ./usr/share/doc/selkora-cli/copyright ./usr/share/man/man1/selkora-cli.1.gz " ] \
  || fail "the package holds: $files"

# Into a root with nothing installed: the dependencies cannot be met there, the files land.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }
tool="$root/usr/bin/selkora-cli"

# Each library that the installed tool links comes from a package that it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
while read -r library path; do
  owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$owner" ] || fail "no package owns $path ($library)"
  grep -qxF "$owner" <<<"$depended" || fail "$library comes from $owner, which Depends ($depends) lacks"
done < <(needed=$(readelf -d "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
         ldd "$tool" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' | grep -F -w -f <(echo "$needed"))

[ "$("$tool" --version)" = "selkora-cli $version" ] || fail "--version says '$("$tool" --version)'"
zcat "$root/usr/share/man/man1/selkora-cli.1.gz" | grep -q 'thresholds 0..255' || fail "the manual page lacks the options"
convert -size 64x48 xc:'#2040c0' -fill '#d02020' -draw 'circle 32,24 32,8' -quality 95 "$work/photo.jpg" \
  || fail "cannot make the photo"
"$tool" -c 208,32,32 -t 60 -o "$work/picture.jpg" -m "$work/mask.png" "$work/photo.jpg" || fail "the tool failed"
[ "$(identify -format '%w %h %m' "$work/picture.jpg")" = "64 48 JPEG" ] || fail "no 64 x 48 JPEG picture"
[ "$(identify -format '%w %h %m' "$work/mask.png")" = "64 48 PNG" ] || fail "no 64 x 48 PNG mask"

# cmake --install puts the same files under any prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
[ "$("$work/prefix/bin/selkora-cli" --version)" = "selkora-cli $version" ] || fail "cmake --install gave no working tool"
[ -f "$work/prefix/share/man/man1/selkora-cli.1.gz" ] || fail "cmake --install put no manual page"
echo "PASS: $(basename "$deb"): files, dependencies, install into a clean root, the installed tool at work"
