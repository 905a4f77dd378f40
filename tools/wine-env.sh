# The Wine settings every script of the Windows harness shares. Source it:
#   . "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# It only sets variables and defines functions; it starts nothing.

qx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian's launcher and server (the `wine` package is not needed).
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Wine's debug channels off unless the caller asks for some; no .NET or
# Gecko installers, no menu entries written on the host.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The Xvfb screen and Wine's virtual desktop.
QX_SCREEN=1024x768

# The prefix of a test session and of a quick manual run (QX_WINEPREFIX
# names another one).
QX_DEFAULT_WINEPREFIX=$qx_root/build/windows/wineprefix

# Prepared prefixes that each session copies, one per Wine version
# (tools/wine-session.sh makes them).
QX_WINE_TEMPLATES=$qx_root/build/wine-templates

# Linux path -> Windows path through Wine's Z: drive; anything else as it is.
qx_windows_path() {
  local path=$1
  case "$path" in
    /*) path=Z:${path//\//\\} ;;
  esac
  printf '%s' "$path"
}

# Standard input may be closed (CI): give the script a harmless one.
qx_ensure_stdin() {
  if ! { : 3<&0; } 2>/dev/null; then exec </dev/null; fi
}
