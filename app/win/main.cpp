// QXHotkey.exe: the whiteboard's tray driver.
#include <windows.h>

#include "app/win/CalibrationApp.h"

namespace {

qx::app::win::CCalibrationApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return qx::fw::RunApplication(theApp, instance); }
