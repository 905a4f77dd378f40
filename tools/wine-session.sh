#!/usr/bin/env bash
# Runs a command in a Windows environment of its own under Wine, then tears
# that environment down:
#   - a fresh WINEPREFIX set up like a Windows 10 desktop (fonts, font
#     replacements for GDI+, version, a 1024x768 virtual desktop), copied
#     from a template that is prepared once per Wine version
#     (build/wine-templates/);
#   - an Xvfb server on a free display;
#   - a persistent wineserver, so each Windows program starts in a fraction
#     of a second instead of starting a server of its own.
# Programs the command starts through tools/wine-run.sh (CTest's emulator)
# use all three. Returns the command's exit code; 124 when it timed out.
#
# Usage: tools/wine-session.sh CMD [ARGS...]
#        tools/wine-session.sh --prepare    only (re)create the prefix
#
# Environment:
#   QX_WINEPREFIX        prefix to create (default build/windows/wineprefix);
#                        it is removed and copied again on each run
#   QX_SESSION_TIMEOUT   seconds the command may run (default 3600)
#
# Safe with standard input closed and as root; every step has a time limit.
set -uo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
root=$qx_root

prefix=${QX_WINEPREFIX:-$QX_DEFAULT_WINEPREFIX}
session_timeout=${QX_SESSION_TIMEOUT:-3600}

log() { printf 'wine-session: %s\n' "$*" >&2; }

qx_ensure_stdin

if [ $# -eq 0 ]; then
  log "usage: $0 CMD [ARGS...] | --prepare"
  exit 2
fi
if [ -n "${QX_WINE_SESSION:-}" ]; then
  log "already inside a Wine session: run the command directly"
  exit 2
fi
for tool in "$WINE" "$WINESERVER" Xvfb xdpyinfo timeout; do
  if ! command -v "$tool" >/dev/null; then
    log "$tool is missing: run tools/setup.sh"
    exit 2
  fi
done

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

# One session per prefix at a time: a second one waits for the first. Only
# this script holds the lock (and the templates' lock, descriptor 8, while it
# copies or prepares a template); what it starts gets the locks' descriptors
# closed (8>&- 9>&-), so that nothing left running can keep the next run
# waiting.
if ! command -v flock >/dev/null; then log "flock is missing"; exit 2; fi
exec 9>"$prefix.lock"
if ! flock -n 9; then
  log "waiting for another session on $prefix to end"
  if ! flock -w "$session_timeout" 9; then
    log "gave up waiting after $session_timeout s"
    exit 75
  fi
fi

export WINEPREFIX=$prefix

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-wine-session.XXXXXX")
setup_log=$work/setup.log
server_pid=
xvfb_pid=

# True while the process exists and is not a zombie.
alive() {
  local state
  [ -r "/proc/$1/stat" ] || return 1
  read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 1
  [ "$state" != Z ]
}

# Waits up to $2 tenths of a second for process $1 to end.
wait_gone() {
  local i
  for ((i = 0; i < $2; i++)); do
    alive "$1" || return 0
    sleep 0.1
  done
  ! alive "$1"
}

stop_wineserver() {
  [ -n "$server_pid" ] || return 0
  # -k ends every Windows process of the prefix and the server; -w waits for
  # the server to go (it would wait forever on a running -p server).
  timeout 30 "$WINESERVER" -k >/dev/null 2>&1
  timeout 30 "$WINESERVER" -w >/dev/null 2>&1
  if ! wait_gone "$server_pid" 100; then
    log "wineserver $server_pid did not stop: killing it"
    kill -KILL "$server_pid" 2>/dev/null
  fi
  wait "$server_pid" 2>/dev/null
  server_pid=
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill -TERM "$xvfb_pid" 2>/dev/null
  wait_gone "$xvfb_pid" 50 || kill -KILL "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_wineserver
  stop_xvfb
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a wineserver that stays up until stop_wineserver, detached from
# our standard streams so that no pipe of the caller (CTest's output pipe)
# stays open through it, and in a session of its own so that a signal to our
# process group leaves it to stop_wineserver, which ends the Windows
# processes first. Waits until it accepts connections.
start_wineserver() {
  setsid "$WINESERVER" -f -p </dev/null >/dev/null 2>&1 8>&- 9>&- &
  server_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    # The server works in its own directory, where it creates its socket.
    if [ -S "/proc/$server_pid/cwd/socket" ]; then return 0; fi
    if ! alive "$server_pid"; then
      wait "$server_pid" 2>/dev/null
      server_pid=
      log "wineserver did not start (another one already runs for $prefix?)"
      return 1
    fi
    sleep 0.1
  done
  log "wineserver did not become ready"
  return 1
}

# Runs a setup step with a time limit, its output kept for an error report.
step() {
  local limit=$1
  shift
  if ! timeout -k 5 "$limit" "$@" >>"$setup_log" 2>&1 </dev/null 8>&- 9>&-; then
    log "setup step failed: $*"
    sed 's/^/  | /' "$setup_log" >&2
    return 1
  fi
}

reg_add() { # KEY NAME VALUE
  step 30 "$WINE" reg add "$1" /v "$2" /d "$3" /f
}

# Configures the new, empty prefix $WINEPREFIX like an ordinary Windows 10
# desktop. The template's name holds a digest of this function's text, so
# that a changed recipe makes a new template.
configure_prefix() {
  start_wineserver || return 1
  # Without a display: nothing of the desktop starts before it is configured.
  step 180 env -u DISPLAY "$WINE" wineboot -i || return 1

  # Debian's Wine never reads its own fonts folder; without these, caption
  # buttons show letters and dialogs fall back to bitmap fonts.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  # GDI+ finds the common Windows font names only through these aliases.
  local key='HKCU\Software\Wine'
  reg_add "$key\\Fonts\\Replacements" Arial 'Liberation Sans' || return 1
  reg_add "$key\\Fonts\\Replacements" 'Times New Roman' 'Liberation Serif' || return 1
  reg_add "$key\\Fonts\\Replacements" 'Courier New' 'Liberation Mono' || return 1
  # Windows 10 answers 6.2 to programs without a Windows 10 manifest.
  reg_add "$key" Version win10 || return 1
  # A crashing program ends at once with a backtrace on its standard error
  # instead of waiting for someone to close a crash dialog.
  step 30 "$WINE" reg add "$key\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f || return 1
  # Every program shares one virtual desktop; EnableShell gives it a taskbar
  # with a notification area, as on Windows.
  reg_add "$key\\Explorer" Desktop Default || return 1
  reg_add "$key\\Explorer\\Desktops" Default "$QX_SCREEN" || return 1
  step 30 "$WINE" reg add "$key\\Explorer\\Desktops\\Default" /v EnableShell /t REG_DWORD /d 1 /f || return 1
  # Registry changes reach the disk lazily; make sure they are there.
  stop_wineserver
  # Debian's Wine notes in the prefix the folder under /tmp where its server
  # keeps the socket; each copy makes a folder of its own.
  rm -f "$WINEPREFIX/wineserver"
}

# The template's folder name: the Wine version and the recipe's digest.
template_name() {
  local version recipe
  version=$("$WINE" --version) || return 1
  recipe=$(declare -f configure_prefix | sha1sum)
  printf '%s-%.12s' "${version//[^A-Za-z0-9.+~-]/_}" "$recipe"
}

# Seconds since $1 (an EPOCHREALTIME), to a tenth.
elapsed_since() {
  local now=${EPOCHREALTIME//[.,]/} then=${1//[.,]/}
  local tenths=$(((now - then) / 100000))
  printf '%d.%d' $((tenths / 10)) $((tenths % 10))
}

# Takes the lock on the templates (descriptor 8) in mode $1: -s (shared)
# while copying one, -x (exclusive) while preparing or removing one.
templates_lock_open=
lock_templates() {
  if [ -z "$templates_lock_open" ]; then
    mkdir -p "$QX_WINE_TEMPLATES" && exec 8>"$QX_WINE_TEMPLATES/.lock" || return 1
    templates_lock_open=1
  fi
  if ! flock "$1" -w "$session_timeout" 8; then
    log "gave up waiting for the lock on $QX_WINE_TEMPLATES"
    return 1
  fi
}

unlock_templates() {
  exec 8>&-
  templates_lock_open=
}

# Sets `template` to the prepared prefix for this Wine, preparing it first
# when there is none: in a folder of its own, renamed into place only when
# complete. Templates of other Wine versions or recipes are removed then.
# Returns holding the templates' lock shared, so that none is removed while
# it is copied.
ensure_template() {
  template=$QX_WINE_TEMPLATES/$(template_name) || return 1
  lock_templates -s || return 1
  [ -d "$template" ] && return 0
  lock_templates -x || return 1
  if [ ! -d "$template" ]; then
    local started=$EPOCHREALTIME
    local staging=$QX_WINE_TEMPLATES/.staging
    rm -rf "${QX_WINE_TEMPLATES:?}"/* "$staging"
    mkdir -p "$staging" || return 1
    export WINEPREFIX=$staging
    if ! configure_prefix; then
      stop_wineserver
      rm -rf "$staging"
      return 1
    fi
    mv "$staging" "$template" || return 1
    log "template $template prepared in $(elapsed_since "$started") s"
  fi
  lock_templates -s
}

# Removes the previous prefix (only if it looks like one) and copies the
# template in its place.
prepare_prefix() {
  case "$prefix" in
    / | "$root" | "$root/" | "${HOME:-/}") log "refusing to use $prefix as a prefix"; return 1 ;;
  esac
  if [ -e "$prefix" ]; then
    if [ -n "$(ls -A "$prefix" 2>/dev/null)" ] && [ ! -f "$prefix/system.reg" ] && [ ! -d "$prefix/drive_c" ]; then
      log "$prefix exists and is not a Wine prefix: not removing it"
      return 1
    fi
    # A server left over from a manual run would keep the old prefix alive.
    timeout 30 "$WINESERVER" -k >/dev/null 2>&1
    timeout 30 "$WINESERVER" -w >/dev/null 2>&1
    rm -rf "$prefix"
  fi
  ensure_template || return 1
  export WINEPREFIX=$prefix
  mkdir -p "$prefix" && cp -a "$template/." "$prefix/"
  local rc=$?
  unlock_templates
  return "$rc"
}

# Starts Xvfb on a display no other server uses and waits until it answers.
start_xvfb() {
  local fifo=$work/display
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "${QX_SCREEN}x24" -nolisten tcp -noreset \
    3>"$fifo" </dev/null >"$work/xvfb.log" 2>&1 9>&- &
  xvfb_pid=$!
  local number=
  # Xvfb writes the display number once it accepts connections.
  read -r -t 30 number <"$fifo" || true
  if [[ ! $number =~ ^[0-9]+$ ]]; then
    log "Xvfb did not start"
    sed 's/^/  | /' "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=:$number
  local i
  for ((i = 0; i < 100; i++)); do
    if timeout 5 xdpyinfo >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  log "Xvfb on $DISPLAY does not answer"
  return 1
}

started=$EPOCHREALTIME
prepare_prefix || exit 1
log "prefix $prefix ready in $(elapsed_since "$started") s"
if [ "$1" = --prepare ]; then exit 0; fi

start_xvfb || exit 1
start_wineserver || exit 1
# The first Windows program of a server starts the system services (and they
# start more), which keep that program's standard error open for as long as
# they run. Start them here, where that is a log file and not a pipe that the
# command waits on.
step 60 "$WINE" cmd /c exit || exit 1
export QX_WINE_SESSION=1

timeout --foreground -k 10 "$session_timeout" "$@" 9>&-
rc=$?
if [ "$rc" -eq 124 ]; then log "$1 did not finish within $session_timeout s"; fi
exit "$rc"
