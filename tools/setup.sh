#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the screenshots and the
# fuzzers need. Idempotent; prints nothing when everything is already there.
set -euo pipefail

packages=(
  # native build and tests
  cmake ninja-build g++ clang libclang-rt-14-dev llvm
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
  shared-mime-info iso-codes
  # Windows cross build
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  # running and looking at the Windows build
  wine64 fonts-wine fonts-liberation fonts-dejavu-core
  xvfb xauth x11-utils imagemagick xdotool
  # the Windows Installer package (wixl)
  msitools wixl
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
