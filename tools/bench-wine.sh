#!/usr/bin/env bash
# The driver's costs under Wine beside a minimal tray program of our own
# (bench/win/MinimalTray.cpp: a hidden window, a tray icon, a message loop),
# both measured the same way in one run, in a Wine session of their own:
#   - start-up: from the process start to its tray icon, QXHotkey.exe against
#     the minimal program, both started by bench/win/TrayProbe.cpp (the median
#     of five starts each); goal: at most 1.5 times the reference;
#   - working set (Windows' figure, and the Linux process's resident set) of
#     the simulation build after start-up and after a ZN board connected,
#     against the minimal program's; goal: at most 4 MB above it;
#   - idle CPU: the simulation build connected to a ZN board with the pen
#     resting, the Windows process plus the Wine server (utime + stime from
#     /proc over QX_IDLE_SECONDS, default 20), against the minimal program
#     plus the Wine server; once with hotkeys on and once switched off
#     (Settings\EnableHotkey = "0"); goal: at most 0.1 percentage point
#     above the reference.
# Also prints how long each program takes to end after its Exit command.
# Exit code 0 whether or not the goals are met (a benchmark, not a test).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/wine-env.sh
root=$qx_root
build=build/windows
idle_seconds=${QX_IDLE_SECONDS:-20}

if [ -z "${QX_WINE_SESSION:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build "$build" -j2 --target QXHotkey QXHotkeySim MinimalTray TrayProbe qx_standin_automation
  QX_WINEPREFIX=$root/$build/bench-prefix exec bash tools/wine-session.sh bash "$0" "$@"
fi

# The driver laid out as installed (its stripped executables, the companion DLLs,
# Lang\ and Resource\, the board catalogue), the stand-in for Easiteach's
# automation program (without it the driver ends at once) and the two
# benchmark programs.
install=$root/$build/bench-install
rm -rf "$install"
mkdir -p "$install/Easiteach"
cp "$build"/app/win/*.exe "$build"/app/win/*.dll "$build"/bench/win/*.exe data/HidDevice.xml "$install/"
cp -r data/Lang data/Resource "$install/"
cp "$build/tests/windows/shell/LightboxEducation.Easiteach.Automation.exe" "$install/Easiteach/"
# Stripped, as the package ships them (tools/package.sh).
x86_64-w64-mingw32-strip "$install"/*.exe "$install"/*.dll
control=$install/QXHotkeySim.control
: > "$control"
"$WINE" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\LightboxEducation.Easiteach.Shell.exe' \
  /v Path /d "$(qx_windows_path "$install/Easiteach/")" /f >/dev/null 2>&1

hz=$(getconf CLK_TCK)
driver_window=('#32770' Calibration)
minimal_window=(QXMinimalTray QXMinimalTray)

# Runs the probe. Its output goes through a file: a program it starts keeps
# the probe's standard streams open, so that a pipe would never end.
probe_output=$(mktemp "${TMPDIR:-/tmp}/qx-bench-wine.XXXXXX")
trap 'rm -f "$probe_output"' EXIT
probe() {
  "$WINE" "$install/TrayProbe.exe" "$@" >"$probe_output" 2>&1 </dev/null || true
  tr -d '\r' <"$probe_output"
}
# The number after `key` in probe output $2.
field() { awk -v key="$1" '$1 == key { print $2 }' <<<"$2"; }

# The Linux process whose program (first argument) ends in $1: the newest
# one still running, as a program that just ended may not be gone yet.
linux_pid() {
  local dir first stat best= best_start=-1
  for dir in /proc/[0-9]*; do
    first=$({ tr '\0' '\n' <"$dir/cmdline"; } 2>/dev/null | head -n 1) || continue
    case "${first,,}" in *"${1,,}") ;; *) continue ;; esac
    stat=$(sed 's/.*) //' "$dir/stat" 2>/dev/null) || continue
    set -- "$1" $stat
    # After the name: 1 state ... 20 start time.
    [ "$2" != Z ] && [ "$2" != X ] || continue
    if [ "${21}" -gt "$best_start" ]; then best=${dir#/proc/} best_start=${21}; fi
  done
  [ -n "$best" ] && echo "$best"
}

# This session's Wine server: the wineserver started with our prefix.
server_pid() {
  local dir
  for dir in /proc/[0-9]*; do
    case "$(cat "$dir/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    if tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${dir#/proc/}"
      return 0
    fi
  done
  return 1
}

ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
resident_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }

# Prints "PROCESS SERVER" CPU percentages of one core of process $1 and the
# Wine server over idle_seconds.
idle_cpu() {
  local server p0 s0 t0 p1 s1 t1
  server=$(server_pid)
  p0=$(ticks "$1") s0=$(ticks "$server") t0=$EPOCHREALTIME
  sleep "$idle_seconds"
  p1=$(ticks "$1") s1=$(ticks "$server") t1=$EPOCHREALTIME
  awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { t = t1 - t0; printf "%.3f %.3f\n", 100 * p / hz / t, 100 * s / hz / t }'
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT met"; fi; }

# Waits up to 10 s until the driver wrote to the board (it connected).
wait_connected() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$install/QXHotkeySim.written" ] && return 0
    sleep 0.1
  done
  echo "the simulated board did not connect" >&2
  return 1
}

start() { # EXE CLASS TITLE -> start-up ms
  local out
  out=$(probe start "$(qx_windows_path "$install/$1")" "$2" "$3")
  field startup_ms "$out" | grep . || { echo "$out" >&2; return 1; }
}
stop() { # CLASS TITLE -> stop ms
  local out
  out=$(probe stop "$1" "$2")
  field stop_ms "$out" | grep . || { echo "$out" >&2; return 1; }
}
working_set() { field working_set_kb "$(probe memory "$1" "$2")"; }

"$WINE" reg delete 'HKCU\Software\Korvel' /f >/dev/null 2>&1 || true

# Start-up: one start of each unmeasured (files into the page cache), then
# five each, alternating.
start MinimalTray.exe "${minimal_window[@]}" >/dev/null; stop "${minimal_window[@]}" >/dev/null
start QXHotkey.exe "${driver_window[@]}" >/dev/null; stop "${driver_window[@]}" >/dev/null
minimal_starts=() driver_starts=() driver_stops=()
for _ in 1 2 3 4 5; do
  minimal_starts+=("$(start MinimalTray.exe "${minimal_window[@]}")")
  sleep 1
  stop "${minimal_window[@]}" >/dev/null
  driver_starts+=("$(start QXHotkey.exe "${driver_window[@]}")")
  sleep 1
  driver_stops+=("$(stop "${driver_window[@]}")")
done
minimal_start=$(median "${minimal_starts[@]}")
driver_start=$(median "${driver_starts[@]}")

# The reference: the minimal program, idle. Measured before and after the
# driver and averaged, as the desktop's own background work drifts.
minimal_run() {
  start MinimalTray.exe "${minimal_window[@]}" >/dev/null
  sleep 2
  minimal_pid=$(linux_pid MinimalTray.exe)
  minimal_ws=$(working_set "${minimal_window[@]}")
  minimal_rss=$(resident_kb "$minimal_pid")
  read -r cpu server < <(idle_cpu "$minimal_pid")
  minimal_cpus+=("$cpu") minimal_servers+=("$server")
  minimal_stop=$(stop "${minimal_window[@]}")
}
minimal_cpus=() minimal_servers=()
minimal_run

# The simulation build, connected to a ZN board, idle. $1: a label.
sim_run() {
  : > "$control"
  rm -f "$install/QXHotkeySim.written"
  start QXHotkeySim.exe "${driver_window[@]}" >/dev/null
  sleep 2
  sim_pid=$(linux_pid QXHotkeySim.exe)
  sim_ws_started=$(working_set "${driver_window[@]}")
  sim_rss_started=$(resident_kb "$sim_pid")
  printf 'plug zn-fw52 102132435465768798A9BACB\n' >>"$control"
  wait_connected
  # The connection's balloon and first exchanges settle.
  sleep 5
  sim_ws_connected=$(working_set "${driver_window[@]}")
  sim_rss_connected=$(resident_kb "$sim_pid")
  read -r sim_cpu sim_server < <(idle_cpu "$sim_pid")
  sim_stop=$(stop "${driver_window[@]}")
}

sim_run
on_cpu=$sim_cpu on_server=$sim_server on_stop=$sim_stop
ws_started=$sim_ws_started rss_started=$sim_rss_started ws_connected=$sim_ws_connected rss_connected=$sim_rss_connected
"$WINE" reg add 'HKCU\Software\Korvel\Settings' /v EnableHotkey /d 0 /f >/dev/null 2>&1
sim_run
off_cpu=$sim_cpu off_server=$sim_server off_stop=$sim_stop
minimal_run
mean2() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (a + b) / 2 }'; }
minimal_cpu=$(mean2 "${minimal_cpus[@]}") minimal_server=$(mean2 "${minimal_servers[@]}")

reference_idle=$(awk -v a="$minimal_cpu" -v b="$minimal_server" 'BEGIN { printf "%.3f", a + b }')
echo "== Wine: the driver beside the minimal tray program ($(nproc) cores; load:$(uptime | sed 's/.*load average://'))"
printf 'idle CPU over %s s, %% of one core (process + wineserver):\n' "$idle_seconds"
printf '  minimal tray program         %7.3f + %7.3f = %7.3f  (reference; mean of %s + %s and %s + %s)\n' \
  "$minimal_cpu" "$minimal_server" "$reference_idle" "${minimal_cpus[0]}" "${minimal_servers[0]}" \
  "${minimal_cpus[1]}" "${minimal_servers[1]}"
for mode in on off; do
  cpu=${mode}_cpu server=${mode}_server
  total=$(awk -v a="${!cpu}" -v b="${!server}" 'BEGIN { printf "%.3f", a + b }')
  printf '  QXHotkeySim, hotkeys %-3s     %7.3f + %7.3f = %7.3f  %+.3f pp  goal <= +0.1 pp: %s\n' \
    "$mode" "${!cpu}" "${!server}" "$total" "$(awk -v a="$total" -v b="$reference_idle" 'BEGIN { print a - b }')" \
    "$(verdict "$total <= $reference_idle + 0.1")"
done
printf 'start-up to the tray icon, ms (median of 5):\n'
printf '  minimal tray program         %7.1f  (%s)\n' "$minimal_start" "${minimal_starts[*]}"
printf '  QXHotkey.exe                 %7.1f  (%s)  %.2f x  goal <= 1.5 x: %s\n' "$driver_start" "${driver_starts[*]}" \
  "$(awk -v a="$driver_start" -v b="$minimal_start" 'BEGIN { print a / b }')" \
  "$(verdict "$driver_start <= 1.5 * $minimal_start")"
printf 'working set, KB (Windows working set / Linux resident set):\n'
printf '  minimal tray program         %7s / %7s  (reference)\n' "$minimal_ws" "$minimal_rss"
for when in started connected; do
  ws=ws_$when rss=rss_$when
  printf '  QXHotkeySim, %-9s       %7s / %7s  %+d KB  goal <= +4096 KB: %s\n' "$when" "${!ws}" "${!rss}" \
    $((${!ws} - minimal_ws)) "$(verdict "${!ws} <= $minimal_ws + 4096")"
done
printf 'end after the Exit command, ms: minimal %s; QXHotkey.exe %s; QXHotkeySim hotkeys on %s, off %s\n' \
  "$minimal_stop" "$(median "${driver_stops[@]}")" "$on_stop" "$off_stop"
