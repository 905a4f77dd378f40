#!/usr/bin/env bash
# The Windows stage of the test command: builds the `windows` preset with
# mingw-w64 and runs its tests under Wine, one at a time, inside a session of
# its own (fresh prefix, Xvfb, wineserver: tools/wine-session.sh).
# Screenshots taken by GUI tests end up in build/windows/screenshots/. The
# build also packages the MSI, which one of the tests installs, upgrades and
# removes (tests/installer/).
#
# Environment: QX_SESSION_TIMEOUT (seconds for the whole test run, default
# 1800); each test has the preset's own time limit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
started=$SECONDS

configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
if ! cmake --preset windows >"$configure_log" 2>&1; then
  cat "$configure_log" >&2
  echo "test-windows: configuring the windows preset failed" >&2
  exit 1
fi
cmake --build build/windows -j2
built=$SECONDS

rm -rf build/windows/screenshots
rc=0
QX_SESSION_TIMEOUT=${QX_SESSION_TIMEOUT:-1800} \
  bash tools/wine-session.sh ctest --preset windows --no-tests=error || rc=$?

if [ -d build/windows/screenshots ]; then
  echo "test-windows: screenshots in build/windows/screenshots/"
fi
echo "test-windows: build $((built - started)) s, tests $((SECONDS - built)) s"
exit "$rc"
