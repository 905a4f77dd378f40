#!/usr/bin/env bash
# Builds the Windows driver and runs it under Wine, laid out as installed
# (QXHotkey.exe, the companion DLLs, Lang\ and Resource\), with a stand-in
# for Easiteach's automation program registered, so that the driver does not
# exit at once. What runs is the simulation build QXHotkeySim.exe (the same
# driver on a simulated board): 3 s after the start a board is plugged in
# (tools/qxsim.sh plug zn-fw52 ...), and the driver connects to it. Plug,
# unplug, tap or stroke more with tools/qxsim.sh while it runs.
#
#   With a display (DISPLAY set): the driver runs in Wine's virtual desktop
#   until you choose Exit from its tray menu (right-click the icon at the
#   bottom right). The prefix <build folder>/run-prefix is kept between runs.
#   Without a display: the driver runs on a private headless X server; the
#   script saves a screenshot of the "connected" balloon, right-clicks the
#   tray icon, saves a screenshot of the desktop with the open menu, says
#   where, and ends the driver.
#
# Environment: QX_BUILD_DIR (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/wine-env.sh
root=$qx_root
bash tools/setup.sh

build=${QX_BUILD_DIR:-build/windows}
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j2 --target QXHotkey QXHotkeySim qx_standin_automation
install=$root/$build/install
rm -rf "$install"
cmake --install "$build" --prefix "$install" >/dev/null
mkdir -p "$install/Easiteach"
cp "$build/tests/windows/shell/LightboxEducation.Easiteach.Automation.exe" "$install/Easiteach/"
cp "$build/app/win/QXHotkeySim.exe" "$install/"
: > "$install/QXHotkeySim.control"
echo "run: driver folder $install"

# Registers the stand-in under Easiteach's App Paths entry and starts the
# driver; what follows depends on the display (see above).
easiteach=$(qx_windows_path "$install/Easiteach/")
run_driver() {
  "$WINE" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\LightboxEducation.Easiteach.Shell.exe' \
    /v Path /d "$easiteach" /f >/dev/null 2>&1
  # A board arrives a moment after the start, as if plugged in.
  (sleep 3; QX_SIM_CONTROL_FILE="$install/QXHotkeySim.control" bash "$root/tools/qxsim.sh" \
     plug zn-fw52 102132435465768798A9BACB) &
  if [ "${1:-}" = --screenshot ]; then
    "$WINE" "$install/QXHotkeySim.exe" &
    sleep 8
    import -window root "${2%.png}-connected.png"
    # The tray icon sits at the right end of the virtual desktop's taskbar.
    xdotool mousemove 1012 758 click 3 || true
    sleep 2
    import -window root "$2"
  else
    "$WINE" "$install/QXHotkeySim.exe"
  fi
}

if [ -n "${DISPLAY:-}" ] && timeout 5 xdpyinfo >/dev/null 2>&1; then
  export WINEPREFIX=$root/$build/run-prefix
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    QX_WINEPREFIX=$WINEPREFIX bash tools/wine-session.sh --prepare
  fi
  echo "run: the driver is running in Wine's virtual desktop; choose Exit in its tray menu to end it"
  echo "run: drive its simulated board with: QX_SIM_CONTROL_FILE=$install/QXHotkeySim.control tools/qxsim.sh unplug|plug MODEL|tap X Y"
  run_driver
else
  shot=$install/QXHotkey.png
  export -f run_driver
  export install root easiteach WINE
  QX_WINEPREFIX=$root/$build/run-prefix QX_SESSION_TIMEOUT=300 \
    bash tools/wine-session.sh bash -c "run_driver --screenshot '$shot'"
  echo "run: no display; screenshots of the driver connected to a simulated board: ${shot%.png}-connected.png"
  echo "run: and with its tray menu open: $shot"
fi
