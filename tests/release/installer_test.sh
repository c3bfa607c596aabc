#!/usr/bin/env bash
# The installer under Wine, as a user's administrator would run it: silent install (/S) for all
# users, the installed program starts with its caption and registers its path, the Start menu
# shortcut and the "Apps and features" entry point at it, the installed selkora-cli works on a
# photo; then the silent uninstall returns once it is done and leaves nothing of it behind, not
# even in Temp, and nothing else is touched.
# An installation of the other build (32-bit beside 64-bit) is replaced: its own uninstaller
# runs first, and the install stops when it fails.
#   installer_test.sh SETUP_EXE WINDOW_PROBE_EXE BITS MAKENSIS
# BITS: 32 or 64, the build's.
set -uo pipefail
setup=$(realpath "$1")
probe_exe=$(realpath "$2")
bits=$3
makensis=$4
version=${SELKORA_VERSION:?set by CTest}
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../scripts/wine-run.sh"

. "$here/../wine_session.sh"

# The runner answers 77 where this machine cannot run the build's architecture.
"$runner" "$probe_exe" wait "no window has this title" 0 >/dev/null 2>&1
[ $? -eq 77 ] && { echo "skipped: this machine cannot run $bits-bit Windows programs under Wine"; exit 77; }

wine_session installer

probe() { "$runner" "$probe_exe" "$@"; }
# reg.exe in the build's registry view; reg_in VIEW for another.
reg_in() {
  local view=$1
  shift
  "$runner" "$WINEPREFIX/drive_c/windows/system32/reg.exe" "$@" "/reg:$view" 2>/dev/null | tr -d '\r'
}
reg() { reg_in "$bits" "$@"; }
# The values of a registry key as NAME=DATA lines.
values_of() { reg query "$1" | sed -n 's/^ *\([^ ]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p'; }
value_of() { values_of "$1" | sed -n "s/^$2=//p"; }

keep_wine_up "$probe_exe"

# The stand-in for the other build's installation is a program of this build's architecture,
# which runs wherever this installer does.
if [ "$bits" = 32 ]; then
  program_files="Program Files (x86)" other_bits=64 other_program_files="Program Files" nsis_target=x86-unicode
else
  program_files="Program Files" other_bits=32 other_program_files="Program Files (x86)" nsis_target=amd64-unicode
fi
install_dir="$WINEPREFIX/drive_c/$program_files/Selkora"
win_install_dir="C:\\$program_files\\Selkora"
other_dir="$WINEPREFIX/drive_c/$other_program_files/Selkora"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Selkora.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Selkora'
maker_key='HKLM\SOFTWARE\Quenbrook'

# A value of the program's key that the uninstaller must leave alone; the program's own value
# from earlier runs (other tests) goes, so that the installed program writes it afresh.
reg add "$maker_key" /v Unrelated /d kept /f >/dev/null
reg delete "$maker_key" /v Selkora /f >/dev/null
# The other build's program value, as its portable copy writes it: this uninstaller keeps it.
reg_in "$other_bits" add "$maker_key" /v Selkora /d "C:\\Selkora\\selkora.exe" /f >/dev/null

# An installation of the other build, made by a stand-in with its entry in the other view.
"$makensis" -V2 -DTARGET="$nsis_target" -DVIEW="$other_bits" -DDIR="C:\\$other_program_files\\Selkora" \
  -DOUT="$work/other-setup.exe" "$here/other_installation.nsi" >"$work/makensis.log" 2>&1 \
  || { cat "$work/makensis.log"; fail "makensis failed"; }
install_other() {
  "$runner" "$work/other-setup.exe" /S || fail "the other build's stand-in did not install"
  [ -n "$(reg_in "$other_bits" query "$uninstall_key" /v InstallLocation)" ] || fail "no entry of the other build"
}

# Where the other's uninstaller cannot run, the install stops before it has changed anything.
install_other
rm "$other_dir/Uninstall.exe"
"$runner" "$setup" /S
status=$?
[ $status -eq 2 ] || fail "with the other build's uninstaller missing, the installer ended with status $status"
[ -e "$install_dir" ] && fail "with the other build's uninstaller missing, the installer installed"
reg_in "$other_bits" delete "$uninstall_key" /f >/dev/null
rm -rf "$other_dir"

install_other
"$runner" "$setup" /S || fail "the installer ended with status $?"
reg_in "$other_bits" query "$uninstall_key" >/dev/null && fail "the other build's entry is still there"
[ -e "$other_dir" ] && fail "the other build's files are still there: $(find "$other_dir" | tr '\n' ' ')"
[ "$(cd "$install_dir" 2>/dev/null && ls | sort | tr '\n' ' ')" = \
  "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt Uninstall.exe selkora-cli.exe selkora.exe " ] \
  || fail "installed files: $(ls "$install_dir" 2>&1 | tr '\n' ' ')"

[ -f "$shortcut" ] || fail "no Start menu shortcut"
[ "$(probe shortcut "$(sed 's|^.*/drive_c/|C:\\|; s|/|\\|g' <<<"$shortcut")" | tr -d '\r')" = "$win_install_dir\\selkora.exe" ] \
  || fail "the shortcut does not start the installed program"

entry=$(values_of "$uninstall_key")
for expected in "DisplayName=Selkora" "DisplayVersion=$version" "Publisher=Quenbrook" \
                "DisplayIcon=$win_install_dir\\selkora.exe,0" "UninstallString=\"$win_install_dir\\Uninstall.exe\""; do
  grep -qxF "$expected" <<<"$entry" || fail "Apps and features: no $expected in: $entry"
done

"$runner" "$install_dir/selkora.exe" >/dev/null 2>&1 &
program_pid=$!
cleanup+=("kill $program_pid 2>/dev/null")
probe wait "Selkora v$version" 30 || fail "the installed program did not show 'Selkora v$version'"
for _ in $(seq 20); do [ -n "$(value_of "$maker_key" Selkora)" ] && break; sleep 0.5; done
[ "$(value_of "$maker_key" Selkora)" = "$win_install_dir\\selkora.exe" ] \
  || fail "the registered path is '$(value_of "$maker_key" Selkora)'"
probe close "Selkora v$version"
wait "$program_pid" || fail "the program ended with status $?"

convert -size 64x48 xc:'#2040c0' -fill '#d02020' -draw 'circle 32,24 32,8' "$work/photo.jpg" \
  || fail "cannot make the photo"
"$runner" "$install_dir/selkora-cli.exe" -c 208,32,32 -o "$work/picture.jpg" "$work/photo.jpg" \
  || fail "the installed selkora-cli failed"
[ "$(identify -format '%w %h %m' "$work/picture.jpg")" = "64 48 JPEG" ] || fail "the installed selkora-cli wrote no picture"

# The uninstaller returns once the program is removed: only its own file, which no running
# program can remove, may still be there, and it and the folder go as it ends. Nothing of it is
# left in Temp (the copy of itself that an NSIS uninstaller runs from there).
temporaries() { find "$WINEPREFIX/drive_c/users" -iname '*.tmp' 2>/dev/null | sort; }
uninstall() {
  local before left
  before=$(temporaries)
  "$runner" "$install_dir/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
  left=$(cd "$install_dir" 2>/dev/null && ls | tr '\n' ' ')
  [ -z "$left" ] || [ "$left" = "Uninstall.exe " ] || fail "left behind when the uninstaller returned: $left"
  for _ in $(seq 50); do [ -e "$install_dir" ] || break; sleep 0.2; done
  [ -e "$install_dir" ] && fail "left behind: $(find "$install_dir" | tr '\n' ' ')"
  left=$(comm -13 <(echo "$before") <(temporaries))
  [ -z "$left" ] || fail "left in Temp: $(tr '\n' ' ' <<<"$left")"
}
uninstall
[ -e "$shortcut" ] && fail "the Start menu shortcut is still there"
reg query "$uninstall_key" >/dev/null && fail "the Apps and features entry is still there"
reg_in 64 query "$maker_key" >&2; reg_in 32 query "$maker_key" >&2; reg_in 64 query "HKLM\\SOFTWARE" >&2
[ "$(values_of "$maker_key")" = "Unrelated=kept" ] || fail "the program's key holds: $(values_of "$maker_key")"
[ -n "$(reg_in "$other_bits" query "$maker_key" /v Selkora)" ] || fail "the other build's program value is gone"
reg_in "$other_bits" delete "$maker_key" /v Selkora /f >/dev/null

# Alone under its key, the program's value goes with the key.
reg delete "$maker_key" /f >/dev/null
"$runner" "$setup" /S || fail "the second install ended with status $?"
reg add "$maker_key" /v Selkora /d "$win_install_dir\\selkora.exe" /f >/dev/null
uninstall
reg query "$maker_key" >/dev/null && fail "the program's emptied key is still there"
echo "PASS: $bits-bit: silent install over the other build, caption, registration, shortcut, Apps and features, the tool, silent uninstall"
