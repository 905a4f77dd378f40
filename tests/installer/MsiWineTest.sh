#!/usr/bin/env bash
# The driver's MSI under Wine, as an administrator uses it: a silent install
# of an older version, a silent upgrade to this one, the installed driver
# started once (it writes its Run entry), then a silent uninstall. Checks the
# driver folder against what `cmake --install --strip` lays out, the Start-menu
# shortcuts and their switches, that the upgrade leaves one installation,
# and that the uninstall leaves the folders and the registry as they were
# before the first install (the Run entry gone), with per-user data kept.
#
# Usage (inside tools/wine-session.sh):
#   MsiWineTest.sh BUILD-DIR MSI STAND-IN-AUTOMATION.exe
set -uo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
root=$qx_root

build=$(cd "$1" && pwd)
msi=$2
standin=$3
[ -n "${WINEPREFIX:-}" ] && [ -n "${QX_WINE_SESSION:-}" ] || { echo "run inside tools/wine-session.sh" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-msi-test.XXXXXX")
driver_pid=
cleanup() {
  [ -n "$driver_pid" ] && kill -KILL "$driver_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
wine_quiet() { timeout 120 "$WINE" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

c=$WINEPREFIX/drive_c
install_dir=$c/Program\ Files/QX\ Hotkey\ Driver
# Windows puts a per-machine package's shortcuts in the common Start menu;
# Wine's msiexec uses the installing user's.
menu_dirs=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/QX Hotkey Driver"
           "$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/QX Hotkey Driver")
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
documents=$c/users/$(id -un)/Documents
[ -d "$documents" ] || documents=$(find "$c/users" -maxdepth 2 -name Documents -type d | head -n1)

# What an uninstall must restore: the folders the package writes to, and
# every value below the registry keys where Windows Installer and the driver
# leave entries (empty keys that Windows Installer keeps for itself aside).
snapshot() {
  {
    (cd "$c" && find "Program Files" "ProgramData/Microsoft/Windows/Start Menu" \
       "users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu" | sort)
    for key in "$uninstall_key" 'HKLM\Software\Classes\Installer' \
               'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData' "$run_key"; do
      wine_quiet reg query "$key" /s | awk '/^HKEY/ { key = $0; next } key != "" && NF { print key ": " $0 }'
    done
  } >"$1"
}

# The DisplayVersion of every installed product named "QX Hotkey Driver".
installed_versions() {
  wine_quiet reg query "$uninstall_key" /s | awk '
    /^HKEY/ { name = ""; version = "" }
    /DisplayName/ && /QX Hotkey Driver/ { name = 1 }
    /DisplayVersion/ { version = $NF }
    name && version { print version; name = ""; version = "" }'
}

msiexec() { # /i|/x PACKAGE
  wine_quiet msiexec "$1" "$(qx_windows_path "$2")" /qn >/dev/null
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
older=$work/QXHotkey-0.0.1.msi
if ! bash "$root/tools/package.sh" --build "$build" --no-build --version 0.0.1 --output "$older" >/dev/null; then
  echo "FAIL: packaging an older version"; exit 1
fi
mkdir -p "$work/expected"
cmake --install "$build" --prefix "$work/expected" --strip >/dev/null

# Other tests of the session may have left a Run entry or Easiteach's App
# Paths entry: set them aside, and put them back at the end.
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\LightboxEducation.Easiteach.Shell.exe'
saved_run=$(wine_quiet reg query "$run_key" /v QXHotkeyDriver | sed -n 's/^ *QXHotkeyDriver *REG_SZ *//p')
saved_app_path=$(wine_quiet reg query "$app_paths" /v Path | sed -n 's/^ *Path *REG_SZ *//p')
wine_quiet reg delete "$run_key" /v QXHotkeyDriver /f >/dev/null
restore_entries() {
  wine_quiet reg delete "$run_key" /v QXHotkeyDriver /f >/dev/null
  [ -z "$saved_run" ] || wine_quiet reg add "$run_key" /v QXHotkeyDriver /d "$saved_run" /f >/dev/null
  wine_quiet reg delete "$app_paths" /f >/dev/null
  [ -z "$saved_app_path" ] || wine_quiet reg add "$app_paths" /v Path /d "$saved_app_path" /f >/dev/null
}
trap 'restore_entries; cleanup' EXIT

snapshot "$work/before"
profiles_existed=
[ -d "$documents/QXHotkey" ] && profiles_existed=1
mkdir -p "$documents/QXHotkey"
printf 'kept' >"$documents/QXHotkey/Teacher.pif"

# A silent install of the older version, then a silent upgrade.
msiexec /i "$older" && pass "older version installed silently" || fail "msiexec /i older version: $?"
[ "$(installed_versions)" = 0.0.1 ] || fail "after the first install: versions '$(installed_versions)'"
# The Run entry as the driver writes it: an upgrade keeps it.
expected_run='"C:\Program Files\QX Hotkey Driver\QXHotkey.exe"'
run_entry() { wine_quiet reg query "$run_key" /v QXHotkeyDriver | sed -n 's/^ *QXHotkeyDriver *REG_SZ *//p'; }
wine_quiet reg add "$run_key" /v QXHotkeyDriver /d "$expected_run" /f >/dev/null
msiexec /i "$msi" && pass "upgrade installed silently" || fail "msiexec /i $msi: $?"
versions=$(installed_versions)
[ "$versions" = "$version" ] && pass "one installation, version $version" ||
  fail "after the upgrade, installed versions: '$(echo $versions)' (expected only $version)"
[ "$(run_entry)" = "$expected_run" ] && pass "upgrade kept the Run entry" || fail "upgrade changed the Run entry: '$(run_entry)'"
wine_quiet reg delete "$run_key" /v QXHotkeyDriver /f >/dev/null

# The driver folder is exactly what `cmake --install --strip` lays out. Each
# strip writes its own time stamp and checksum into a program's PE header
# (the first 512 bytes): programs may differ there and nowhere else.
same_but_header() { # A B
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] && { cmp -l "$1" "$2" || true; } | awk '$1 > 512 { bad = 1 } END { exit bad }'
}
diff -rq "$work/expected" "$install_dir" >"$work/diff" 2>&1
: >"$work/real-diff"
while IFS= read -r line; do
  if [[ $line =~ ^Files\ (.*\.(exe|dll))\ and\ (.*)\ differ$ ]] && same_but_header "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]}"; then
    continue
  fi
  printf '%s\n' "$line" >>"$work/real-diff"
done <"$work/diff"
if [ ! -s "$work/real-diff" ]; then
  pass "driver folder matches cmake --install"
else
  fail "driver folder differs from cmake --install:"; sed 's/^/  /' "$work/real-diff"
fi

# The Start-menu shortcuts: each starts the installed driver with its switch.
menu_dir=${menu_dirs[0]}
[ -d "$menu_dir" ] || menu_dir=${menu_dirs[1]}
check_shortcut() { # NAME SWITCH
  local lnk=$menu_dir/$1.lnk
  if [ ! -f "$lnk" ]; then fail "shortcut '$1' missing"; return; fi
  local text
  text=$(strings -e l "$lnk"; strings "$lnk")
  grep -qiF 'Program Files\QX Hotkey Driver\QXHotkey.exe' <<<"$text" || fail "shortcut '$1' does not start the installed driver"
  if [ -n "$2" ]; then
    grep -qxF -- "$2" <<<"$text" || fail "shortcut '$1' does not pass $2"
  else
    ! grep -qE '^/(calibrate|profiles|wireless)$' <<<"$text" || fail "shortcut '$1' passes a switch"
  fi
}
check_shortcut "QX Hotkey Driver" ""
check_shortcut "Calibrate the whiteboard" /calibrate
check_shortcut "Calibration profiles" /profiles
check_shortcut "Wireless pairing" /wireless
[ "$(find "$menu_dir" -type f | wc -l)" -eq 4 ] && pass "four Start-menu shortcuts" ||
  fail "Start-menu folder holds: $(ls "$menu_dir" 2>&1)"

# The installed driver starts: with Easiteach's automation program found it
# stays and writes its Run entry (Auto Run is on by default).
mkdir -p "$work/Easiteach"
cp "$standin" "$work/Easiteach/"
wine_quiet reg add "$app_paths" /v Path /d "$(qx_windows_path "$work/Easiteach/")" /f >/dev/null
"$WINE" 'C:\Program Files\QX Hotkey Driver\QXHotkey.exe' </dev/null >/dev/null 2>&1 &
driver_pid=$!
entry=
for _ in $(seq 100); do
  entry=$(run_entry)
  [ -n "$entry" ] && break
  kill -0 "$driver_pid" 2>/dev/null || break
  sleep 0.2
done
if [ "$entry" = "$expected_run" ] && kill -0 "$driver_pid" 2>/dev/null; then
  pass "installed driver started and wrote its Run entry"
else
  fail "installed driver: running=$(kill -0 "$driver_pid" 2>/dev/null && echo yes || echo no), Run entry '$entry'"
fi
# The installed qxtool reports on its own folder.
report=$(wine_quiet 'C:\Program Files\QX Hotkey Driver\qxtool.exe' diag)
diag_failures=$failures
for expected in '"driver": {"path": "C:\\Program Files\\QX Hotkey Driver\\QXHotkey.exe", "present": true, "version": "' \
                '"startsThisDriver": true' '"easiteach": {"found": true' '"language": {"path": "C:\\Program Files\\QX Hotkey Driver\\Lang\\en_US.xml", "from": "default", "present": true, "ok": true'; do
  grep -qF -- "$expected" <<<"$report" || fail "qxtool diag in the driver folder lacks: $expected"$'\n'"$report"
done
[ "$failures" -eq "$diag_failures" ] && pass "installed qxtool diag reports on the installed driver"
wine_quiet taskkill /f /im QXHotkey.exe >/dev/null
for _ in $(seq 50); do kill -0 "$driver_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$driver_pid" 2>/dev/null
wait "$driver_pid" 2>/dev/null
driver_pid=

# A silent uninstall leaves the folders and the registry as they were.
msiexec /x "$msi" && pass "uninstalled silently" || fail "msiexec /x: $?"
[ -e "$install_dir" ] && fail "driver folder left: $(find "$install_dir" | head)"
for dir in "${menu_dirs[@]}"; do
  [ -e "$dir" ] && fail "Start-menu folder left: $(find "$dir" | head)"
done
wine_quiet reg query "$run_key" /v QXHotkeyDriver >/dev/null && fail "Run entry left"
snapshot "$work/after"
if diff "$work/before" "$work/after" >"$work/diff"; then
  pass "folders and registry as before the install"
else
  fail "left behind (< before, > after):"; sed 's/^/  /' "$work/diff"
fi
[ "$(cat "$documents/QXHotkey/Teacher.pif" 2>/dev/null)" = kept ] && pass "per-user data kept" ||
  fail "per-user data in Documents\\QXHotkey removed"
rm -f "$documents/QXHotkey/Teacher.pif"
[ -n "$profiles_existed" ] || rmdir "$documents/QXHotkey" 2>/dev/null

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all MSI checks passed"
