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

. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if [ -z "${QX_WINE_SESSION:-}" ]; then
  export WINEPREFIX=${QX_WINEPREFIX:-$QX_DEFAULT_WINEPREFIX}
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    QX_WINEPREFIX=$WINEPREFIX bash "$qx_root/tools/wine-session.sh" --prepare || exit 1
  fi
fi

if [ -n "${QX_SCREENSHOT_DIR:-}" ]; then
  export QX_SCREENSHOT_DIR
  QX_SCREENSHOT_DIR=$(qx_windows_path "$QX_SCREENSHOT_DIR")
fi

# Processes that the program starts can outlive it and keep its standard
# streams open: Wine's own (the desktop's explorer.exe, services) and any
# child a test leaves behind. CTest reads the output until every writer has
# closed it, so the program writes to files instead: standard output is
# followed live until the program ends, standard error is copied out after.
# Standard input may be closed (CI).
qx_ensure_stdin
out=$(mktemp "${TMPDIR:-/tmp}/qx-wine-run.XXXXXX") || exit 1
err=$(mktemp "${TMPDIR:-/tmp}/qx-wine-run.XXXXXX") || exit 1
pid=
finish() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  cat "$err" >&2
  rm -f "$out" "$err"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

"$WINE" "$@" <&0 >"$out" 2>"$err" &
pid=$!
tail -s 0.1 -n +1 -f --pid="$pid" "$out"
wait "$pid"
rc=$?
pid=
exit "$rc"
