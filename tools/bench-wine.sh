#!/usr/bin/env bash
# The driver's costs under Wine beside a minimal tray program of our own
# (bench/win/MinimalTray.cpp: a hidden window, a tray icon, a message loop),
# both measured the same way in one run, in a Wine session of their own:
#   - start-up: from the process start to its tray icon, QXHotkey.exe against
#     the minimal program, both started by bench/win/TrayProbe.cpp (the median
#     of QX_STARTS starts each, default 15, alternating); goal: at most 1.5
#     times the reference;
#   - working set (Windows' figure, and the Linux process's resident set) of
#     the simulation build after start-up and after a ZN board connected,
#     against the minimal program's; goal: at most 4 MB above it;
#   - idle CPU: the simulation build connected to a ZN board with the pen
#     resting, the Windows process plus the Wine server, against the minimal
#     program plus the Wine server; with hotkeys on and with hotkeys switched
#     off (Settings\EnableHotkey = "0"); goal: at most 0.1 percentage point
#     above the reference. CPU time is the scheduler's nanosecond count of
#     every thread (/proc/PID/task/*/schedstat) over QX_IDLE_SECONDS (default
#     20). The Wine server's share also carries the desktop's own background
#     work, which drifts by more than the goal from one minute to the next,
#     so the three programs are measured in QX_IDLE_ROUNDS rounds (default 3),
#     one after the other in each round, and the medians are compared.
# Also prints how long each program takes to end after its Exit command.
# Exit code 0 whether or not the goals are met (a benchmark, not a test).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/wine-env.sh
root=$qx_root
build=build/windows
idle_seconds=${QX_IDLE_SECONDS:-20}
idle_rounds=${QX_IDLE_ROUNDS:-3}
starts=${QX_STARTS:-15}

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

# Nanoseconds process $1 has run, all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ total += $1 } END { printf "%.0f\n", total }'; }
resident_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }

# Prints "PROCESS SERVER" CPU percentages of one core of process $1 and the
# Wine server over idle_seconds.
idle_cpu() {
  local server p0 s0 t0 p1 s1 t1
  server=$(server_pid)
  p0=$(cpu_ns "$1") s0=$(cpu_ns "$server") t0=$EPOCHREALTIME
  sleep "$idle_seconds"
  p1=$(cpu_ns "$1") s1=$(cpu_ns "$server") t1=$EPOCHREALTIME
  awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t0="$t0" -v t1="$t1" \
    'BEGIN { t = (t1 - t0) * 1e9; printf "%.3f %.3f\n", 100 * p / t, 100 * s / t }'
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
# $starts each, alternating.
start MinimalTray.exe "${minimal_window[@]}" >/dev/null; stop "${minimal_window[@]}" >/dev/null
start QXHotkey.exe "${driver_window[@]}" >/dev/null; stop "${driver_window[@]}" >/dev/null
minimal_starts=() driver_starts=() driver_stops=()
for ((i = 0; i < starts; i++)); do
  minimal_starts+=("$(start MinimalTray.exe "${minimal_window[@]}")")
  sleep 1
  stop "${minimal_window[@]}" >/dev/null
  driver_starts+=("$(start QXHotkey.exe "${driver_window[@]}")")
  sleep 1
  driver_stops+=("$(stop "${driver_window[@]}")")
done
minimal_start=$(median "${minimal_starts[@]}")
driver_start=$(median "${driver_starts[@]}")

# The reference: the minimal program, idle.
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

# The simulation build, connected to a ZN board, idle; hotkeys on or off ($1).
sim_run() {
  if [ "$1" = on ]; then
    "$WINE" reg delete 'HKCU\Software\Korvel\Settings' /v EnableHotkey /f >/dev/null 2>&1 || true
  else
    "$WINE" reg add 'HKCU\Software\Korvel\Settings' /v EnableHotkey /d 0 /f >/dev/null 2>&1
  fi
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
  read -r cpu server < <(idle_cpu "$sim_pid")
  eval "${1}_cpus+=(\"\$cpu\") ${1}_servers+=(\"\$server\")"
  eval "${1}_stop=\$(stop \"\${driver_window[@]}\")"
}

minimal_cpus=() minimal_servers=() on_cpus=() on_servers=() off_cpus=() off_servers=()
for ((round = 0; round < idle_rounds; round++)); do
  minimal_run
  sim_run on
  if [ "$round" -eq 0 ]; then
    ws_started=$sim_ws_started rss_started=$sim_rss_started
    ws_connected=$sim_ws_connected rss_connected=$sim_rss_connected
  fi
  sim_run off
done
"$WINE" reg delete 'HKCU\Software\Korvel\Settings' /v EnableHotkey /f >/dev/null 2>&1 || true

# Process + server of each round, and the medians of the process, the server
# and their sum.
sums() { # CPUS-ARRAY SERVERS-ARRAY
  local -n cpus=$1 servers=$2
  local i
  for i in "${!cpus[@]}"; do awk -v a="${cpus[$i]}" -v b="${servers[$i]}" 'BEGIN { printf "%.3f\n", a + b }'; done
}
for kind in minimal on off; do
  mapfile -t totals < <(sums "${kind}_cpus" "${kind}_servers")
  eval "${kind}_totals=(\"\${totals[@]}\")"
  eval "${kind}_total=\$(median \"\${totals[@]}\")"
done
reference_idle=$minimal_total
echo "== Wine: the driver beside the minimal tray program ($(nproc) cores; load:$(uptime | sed 's/.*load average://'))"
printf 'idle CPU over %s s, %% of one core, process + wineserver, in %s rounds; the median compared:\n' \
  "$idle_seconds" "$idle_rounds"
rounds_of() { # KIND
  local -n cpus=${1}_cpus servers=${1}_servers
  local i out=
  for i in "${!cpus[@]}"; do out+="${out:+, }${cpus[$i]} + ${servers[$i]}"; done
  echo "$out"
}
printf '  minimal tray program         %7.3f  (reference; rounds: %s)\n' "$minimal_total" "$(rounds_of minimal)"
for mode in on off; do
  total=${mode}_total
  printf '  QXHotkeySim, hotkeys %-3s     %7.3f  %+.3f pp  goal <= +0.1 pp: %s  (rounds: %s)\n' \
    "$mode" "${!total}" "$(awk -v a="${!total}" -v b="$reference_idle" 'BEGIN { print a - b }')" \
    "$(verdict "${!total} <= $reference_idle + 0.1")" "$(rounds_of "$mode")"
done
printf 'start-up to the tray icon, ms (median of %s):\n' "$starts"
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
