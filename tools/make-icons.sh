#!/usr/bin/env bash
# Draws the driver's tray icons with ImageMagick and writes them to
# data/Resource/ as .ico files with 16, 32 and 48 pixel images each:
#   Driver.ico      the driver: a whiteboard on its stand with a pen stroke
#   Connect.ico     board connected: the whiteboard with a green check badge
#   DisConnect.ico  no board: a grey whiteboard with a red cross badge
# The 32 and 48 pixel images are one 48-unit drawing, scaled; the 16 pixel
# image has a drawing of its own on whole pixels, so that it stays sharp in
# the tray. (ImageMagick puts pixel centres on whole coordinates.)
#
# The .ico files are committed; the build never runs this script. Run it
# again after changing a drawing: tools/make-icons.sh [OUTPUT_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/data/Resource}
command -v convert >/dev/null || { echo "convert (ImageMagick) is missing: run tools/setup.sh" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 48-unit drawings. board FRAME_COLOUR SURFACE_COLOUR: the whiteboard on
# two legs; stroke_line COLOUR: a pen stroke on it; the status badges.
board() {
  printf '%s' "fill none stroke $1 stroke-width 3.5 stroke-linecap round
    line 14,37 10,45 line 34,37 38,45
    fill $2 stroke $1 stroke-width 3 roundrectangle 2,5 46,37 3,3 "
}
stroke_line() {
  printf '%s' "fill none stroke $1 stroke-width 3 stroke-linecap round stroke-linejoin round
    polyline 9,28 16,17 23,25 31,12 39,19 "
}
check_badge() {
  printf '%s' "fill #2E9E3E stroke white stroke-width 2 circle 34,34 34,21
    fill none stroke white stroke-width 5 stroke-linecap round stroke-linejoin round
    polyline 28,34 32.5,38.5 40.5,30 "
}
cross_badge() {
  printf '%s' "fill #D22F2F stroke white stroke-width 2 circle 34,34 34,21
    fill none stroke white stroke-width 5 stroke-linecap round
    line 30,30 38,38 line 38,30 30,38 "
}

# The same at 16 pixels, on whole pixels.
board16() {
  printf '%s' "fill none stroke $1 stroke-width 1 line 4,12 3,15 line 11,12 12,15
    fill $2 stroke $1 stroke-width 1 rectangle 0,1 15,12 "
}
stroke_line16() {
  printf '%s' "fill none stroke $1 stroke-width 1.3 stroke-linejoin round
    polyline 2.5,9 5,5.5 7.5,8 10,4 12.5,6 "
}
check_badge16() {
  printf '%s' "fill #2E9E3E stroke none circle 11,11 11,6
    fill none stroke white stroke-width 2 polyline 8,11 10.2,13 14,9 "
}
cross_badge16() {
  printf '%s' "fill #D22F2F stroke none circle 11,11 11,6
    fill none stroke white stroke-width 2 line 9,9 13,13 line 13,9 9,13 "
}

# icon NAME DRAWING48 DRAWING16: writes NAME.ico with 16, 32 and 48 pixel
# images.
icon() {
  local name=$1 size images=()
  for size in 16 32 48; do
    local drawing
    if [ "$size" = 16 ]; then
      drawing=$3
    else
      drawing="scale $(awk -v s="$size" 'BEGIN { printf "%.6f", s / 48 }'),$(awk -v s="$size" 'BEGIN { printf "%.6f", s / 48 }') $2"
    fi
    convert -size "${size}x${size}" xc:none -draw "$drawing" "PNG32:$work/$name-$size.png"
    images+=("$work/$name-$size.png")
  done
  convert "${images[@]}" "$out/$name.ico"
  echo "wrote $out/$name.ico"
}

icon Driver "$(board '#1F5FA8' white) $(stroke_line '#E07B00')" \
  "$(board16 '#1F5FA8' white) $(stroke_line16 '#E07B00')"
icon Connect "$(board '#1F5FA8' white) $(stroke_line '#E07B00') $(check_badge)" \
  "$(board16 '#1F5FA8' white) $(stroke_line16 '#E07B00') $(check_badge16)"
icon DisConnect "$(board '#8A8A8A' '#E4E4E4') $(stroke_line '#A8A8A8') $(cross_badge)" \
  "$(board16 '#8A8A8A' '#E4E4E4') $(stroke_line16 '#A8A8A8') $(cross_badge16)"
