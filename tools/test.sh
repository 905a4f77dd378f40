#!/usr/bin/env bash
# Builds everything and runs every test: the native core and tools (g++),
# the same tests under AddressSanitizer and UBSan and under ThreadSanitizer
# (clang), the fuzz targets
# (corpus replay and a short bounded burst), and the Windows build under Wine.
# Usage: tools/test.sh      (from anywhere; installs what it needs first)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QX_JOBS:-2}
stage() { printf '\n==== %s ====\n' "$*"; }

stage "set-up"
bash tools/setup.sh

run_preset() {
  local preset=$1
  stage "$preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  stage "$preset: test"
  ctest --preset "$preset" -j"$jobs"
}

run_preset native
run_preset asan
run_preset tsan

stage "fuzz: build, replay the corpora, short burst"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
ctest --test-dir build/fuzz --output-on-failure -j"$jobs" --timeout 300

stage "windows: build, test under Wine"
bash tools/test-windows.sh
