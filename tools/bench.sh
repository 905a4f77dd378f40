#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all: XML loading against
# pugixml, the hotkey path per pen report, the driver's pen report path, the
# time from a report reaching the data reader to the action started, and
# the CPU a connected driver uses while the pen is idle (10 s), then under
# Wine the driver's idle CPU, start-up time and working set beside a minimal
# tray program (tools/bench-wine.sh). Extra
# arguments go to the Google Benchmark programs (e.g. --benchmark_min_time=2).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j2
for program in xml_load_bench hotkey_bench report_path_bench; do
  echo "== $program"
  "build/bench/bench/$program" "$@"
done
echo "== tap_latency"
build/bench/bench/tap_latency 2000
echo "== idle_cpu"
build/bench/bench/idle_cpu 10
echo "== Wine: tools/bench-wine.sh"
bash tools/bench-wine.sh
