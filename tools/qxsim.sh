#!/usr/bin/env bash
# Drives the simulated board of a running QXHotkeySim.exe: appends one
# command to the file the driver watches (it runs it at once).
#
#   tools/qxsim.sh plug MODEL [BOARDID]      e.g. plug zn-fw52 102132435465768798A9BACB
#   tools/qxsim.sh unplug [all]
#   tools/qxsim.sh device VID PID            another HID device (hex ids)
#   tools/qxsim.sh tap X Y                   raw position, 4096..8192 spans the screen
#   tools/qxsim.sh stroke X1 Y1 X2 Y2 STEPS
#   tools/qxsim.sh lowbattery on|off
#   tools/qxsim.sh replies normal|lost|late MS
#   tools/qxsim.sh acks normal|lost|late MS [N]  calibration acknowledgements (all, or the next N)
#   tools/qxsim.sh failwrites N [timeout] [command|data]
#   tools/qxsim.sh failreads N [command|data]
#   tools/qxsim.sh pen lost|duplicated|truncated|delayed|none [N [VALUE]]
#   tools/qxsim.sh trigger                  wireless receiver asks for its version
#   tools/qxsim.sh sleep | wake             the system sleeps (device notices held back), resumes
#   tools/qxsim.sh wirelesspen paired|unpaired|foreign|away   pens the receiver hears
#   tools/qxsim.sh pairbutton               press the pen's pair button (pairing mode)
#
# Models: zn-fw20 zn-fw35 zn-fw52 zn-multi-0501 zn-multi-d500 zn-multi-d505
# zn-wireless zn-one-interface yl-d214 yl-d215 yl-0100.
# Environment: QX_SIM_CONTROL_FILE (default build/windows/install/QXHotkeySim.control).
set -euo pipefail
if [ $# -lt 1 ]; then
  sed -n '2,/^# Environment/p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
control=${QX_SIM_CONTROL_FILE:-$(dirname "$0")/../build/windows/install/QXHotkeySim.control}
printf '%s\n' "$*" >> "$control"
