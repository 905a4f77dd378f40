#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them. Extra arguments go to
# Google Benchmark (e.g. --benchmark_min_time=2).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j2
build/bench/bench/xml_load_bench "$@"
