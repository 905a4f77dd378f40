#!/usr/bin/env bash
# Fuzzes every target for longer than the test command does.
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (default 600)
# New inputs that widen coverage go to build/fuzz/corpus-new/<target>;
# crashes are written to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash tools/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2
mkdir -p build/fuzz/crashes
for target in $(cat build/fuzz/fuzz/targets.txt); do
  new=build/fuzz/corpus-new/$target
  mkdir -p "$new"
  dict=fuzz/$target.dict
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix=build/fuzz/crashes/"$target"-)
  [ -f "$dict" ] && args+=(-dict="$dict")
  echo "== $target: $seconds s"
  "build/fuzz/fuzz/$target" "${args[@]}" "$new" "fuzz/corpus/$target"
done
