#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly: CTest's emulator for the Windows builds, and the
# way the run command starts the program.
#   wine-run.sh PROGRAM.exe [ARGS...]
# WINEPREFIX: the caller's, or a temporary one made (and removed) for this run alone.
# DISPLAY: the caller's, or an Xvfb started for this run alone.
# Exit status: the program's; 77 when this machine cannot run the program's architecture
# (a 32-bit program on a kernel without 32-bit support), which CTest counts as skipped.
set -uo pipefail

program=$1
shift

# The PE header says which loader runs it: 0x14c is 32-bit x86, 0x8664 is x86-64.
pe_machine() {
  python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    data = f.read(4096)
offset = struct.unpack_from("<I", data, 0x3C)[0]
print(hex(struct.unpack_from("<H", data, offset + 4)[0]))
PY
}

case "$(pe_machine "$program")" in
  0x14c) loader=/usr/lib/wine/wine ;;
  0x8664) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run: $program is not a Windows program that Wine runs here" >&2; exit 2 ;;
esac
if ! "$loader" --version >/dev/null 2>&1; then
  echo "wine-run: skipped, this machine cannot run $(basename "$program")'s architecture under Wine" >&2
  exit 77
fi
export WINELOADER=$loader
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

cleanup=()
finish() {
  local c
  for c in "${cleanup[@]}"; do eval "$c"; done
}
trap finish EXIT

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/selkora-wine.XXXXXX)
  export WINEPREFIX
  cleanup+=("WINEPREFIX='$WINEPREFIX' wineserver -k >/dev/null 2>&1; rm -rf '$WINEPREFIX'")
fi

if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=xvfb.sh
  . "$(dirname "$0")/xvfb.sh"
  start_xvfb || exit 1
  cleanup+=("stop_xvfb")
fi

# With nothing to undo afterwards the program takes this process's place, so that a caller's
# kill reaches it.
[ ${#cleanup[@]} -eq 0 ] && exec "$loader" "$program" "$@"
"$loader" "$program" "$@"
