#!/usr/bin/env bash
# Runs one Windows program under Wine and passes its exit code through.
# CTest uses it as the emulator for every program of the Windows build.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGS...]
#
# Inside tools/wine-session.sh it uses that run's prefix, display and
# wineserver. On its own it uses the prefix build/windows/wineprefix (or
# QX_WINEPREFIX), creating it first if it is missing, and whatever DISPLAY
# the caller has: enough for console programs and a quick manual run.
#
# QX_SCREENSHOT_DIR, when it is a Linux path, is handed to the program as
# the matching Windows path (Z:\...).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly WINE=/usr/lib/wine/wine64

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if [ -z "${QX_WINE_SESSION:-}" ]; then
  export WINEPREFIX=${QX_WINEPREFIX:-$root/build/windows/wineprefix}
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    QX_WINEPREFIX=$WINEPREFIX bash "$root/tools/wine-session.sh" --prepare || exit 1
  fi
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Linux path -> Windows path through Wine's Z: drive.
to_windows_path() {
  local path=$1
  case "$path" in
    /*) path=Z:${path//\//\\} ;;
  esac
  printf '%s' "$path"
}

if [ -n "${QX_SCREENSHOT_DIR:-}" ]; then
  export QX_SCREENSHOT_DIR
  QX_SCREENSHOT_DIR=$(to_windows_path "$QX_SCREENSHOT_DIR")
fi

exec "$WINE" "$@"
