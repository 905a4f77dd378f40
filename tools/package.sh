#!/usr/bin/env bash
# Builds the driver's Windows Installer package with wixl (msitools):
# build/windows/QXHotkey-<version>.msi, the version taken from the CMake
# project. The package holds the driver folder exactly as `cmake --install`
# lays it out, from installer/QXHotkey.wxs and a generated list of its files.
#
# Usage: tools/package.sh [--build DIR] [--no-build] [--version X.Y.Z] [--output FILE]
#   --build DIR      the Windows build folder (default build/windows)
#   --no-build       package what DIR already holds (the CMake target `msi`
#                    builds the driver first and passes this)
#   --version X.Y.Z  another version than the project's (tests make an older
#                    package to upgrade from)
#   --output FILE    where to write the package (default DIR/QXHotkey-<version>.msi)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build=build/windows
do_build=1
version=
output=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build needs DIR}; shift 2 ;;
    --no-build) do_build=; shift ;;
    --version) version=${2:?--version needs X.Y.Z}; shift 2 ;;
    --output) output=${2:?--output needs FILE}; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--no-build] [--version X.Y.Z] [--output FILE]" >&2; exit 2 ;;
  esac
done

if [ -n "$do_build" ]; then
  bash tools/setup.sh
  cmake --preset windows -B "$build" >/dev/null
  cmake --build "$build" -j"${QX_JOBS:-2}" --target QXHotkey qxtool
fi
for tool in wixl cmake sha1sum; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing: run tools/setup.sh" >&2; exit 2; }
done
build=$(cd "$build" && pwd)

if [ -z "$version" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
fi
# Windows Installer compares major.minor.build, each within its own range.
if [[ ! $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
   [ "${BASH_REMATCH[1]}" -gt 255 ] || [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
  echo "package: version '$version' is not major.minor.build (255.255.65535 at most)" >&2
  exit 2
fi
output=${output:-$build/QXHotkey-$version.msi}

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/driver
# Stripped: Wine reads a whole executable into memory, debug information
# included (11 MB of the driver's 13 MB).
cmake --install "$build" --prefix "$stage" --strip >/dev/null

# An identifier or GUID that stays the same for the same relative path, so
# that every version of the package gives a file the same component.
digest() { printf 'QXHotkey:%s' "$1" | sha1sum | cut -c1-32 | tr a-f A-F; }
guid() {
  local h
  h=$(digest "$1")
  printf '%s-%s-%s-%s-%s' "${h:0:8}" "${h:8:4}" "${h:12:4}" "${h:16:4}" "${h:20:12}"
}
xml_escape() {
  local s=$1
  s=${s//&/&amp;}; s=${s//</&lt;}; s=${s//>/&gt;}; s=${s//\"/&quot;}
  printf '%s' "$s"
}

# Every file of the driver folder but the two programs that the main source
# names: one component each, in the folder tree. Paths are relative to the
# driver folder, where wixl runs.
files=$work/DriverFiles.wxs
components=()
emit_folder() { # RELATIVE-DIR INDENT
  local rel=$1 indent=$2 entry name path
  for entry in "$stage${rel:+/$rel}"/*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    path=${rel:+$rel/}$name
    if [ -d "$entry" ]; then
      printf '%s<Directory Id="d%s" Name="%s">\n' "$indent" "$(digest "$path")" "$(xml_escape "$name")"
      emit_folder "$path" "$indent  "
      printf '%s</Directory>\n' "$indent"
    elif [ "$path" != QXHotkey.exe ] && [ "$path" != qxtool.exe ]; then
      local id
      id=c$(digest "$path")
      components+=("$id")
      printf '%s<Component Id="%s" Guid="%s" Win64="yes">\n' "$indent" "$id" "$(guid "$path")"
      printf '%s  <File Id="f%s" Name="%s" Source="%s" KeyPath="yes"/>\n' "$indent" "${id:1}" \
        "$(xml_escape "$name")" "$(xml_escape "$path")"
      printf '%s</Component>\n' "$indent"
    fi
  done
}
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n'
  printf '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n  <Fragment>\n'
  printf '    <DirectoryRef Id="INSTALLDIR">\n'
  emit_folder "" "      "
  printf '    </DirectoryRef>\n    <ComponentGroup Id="DriverFiles">\n'
  for id in "${components[@]}"; do printf '      <ComponentRef Id="%s"/>\n' "$id"; done
  printf '    </ComponentGroup>\n  </Fragment>\n</Wix>\n'
} >"$files.tmp"
mv "$files.tmp" "$files"

mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
(cd "$stage" && wixl --arch x64 -D Version="$version" -D SourceDir=. \
  -o "$output.tmp" "$root/installer/QXHotkey.wxs" "$files")
mv "$output.tmp" "$output"
echo "package: $output"
