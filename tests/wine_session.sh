# Sourced by the test scripts that drive Windows programs under Wine. `wine_session NAME` makes
# a work folder ($work), and an X display and a Wine prefix unless the caller has them; the
# `cleanup` commands run in reverse order when the script ends.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

wine_session() {
  work=$(mktemp -d "/tmp/selkora-$1.XXXXXX")
  cleanup=("rm -rf '$work'")
  trap 'for ((i = ${#cleanup[@]} - 1; i >= 0; i--)); do eval "${cleanup[i]}"; done' EXIT
  if [ -z "${DISPLAY:-}" ]; then
    . "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"
    start_xvfb || fail "no X display"
    cleanup+=("stop_xvfb")
  fi
  if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$work/prefix"
    cleanup+=("WINEPREFIX='$WINEPREFIX' wineserver -k >/dev/null 2>&1")
    # Made whole before any program starts: what programs write to the registry of a prefix
    # still being made is lost. wineboot returns early; the server ends once it is done.
    WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
}

# Every start of a Windows program costs seconds more while no other runs in the prefix: the
# probe waits, for a window that never comes, until the script ends.
keep_wine_up() {
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-run.sh" "$1" wait "no window has this title" 600 >/dev/null 2>&1 &
  cleanup+=("kill $! 2>/dev/null")
}
