// KVNetShare.dll: a named shared-memory area shared with the sibling
// driver (layout in KVNetShareArea.h and docs/companion.md).
//
// Windows only: this header is the DLL boundary, never included by core
// code. The DLL is built with KVNETSHARE_BUILD defined (exports).
#pragma once

#ifndef _WIN32
#error "KVNetShare.h is the Windows DLL interface"
#endif

#include <windows.h>

#if defined(KVNETSHARE_BUILD)
#define KVNETSHARE_API __declspec(dllexport)
#else
#define KVNETSHARE_API __declspec(dllimport)
#endif

extern "C" {

// Stores the driver's main window handle and the two values that go with
// it (the driver passes 15.239f and 1) in the shared area, creating the
// area when no process has yet. Returns nothing; when the area cannot be
// created the call does nothing. Any thread (the driver calls it once from
// its main window's initialisation).
KVNETSHARE_API void SetDriverHwnd(HWND driverWindow, float value, int mode);

// Nonzero while the sibling driver has set the software-calibration flag in
// the shared area and the process that set it still runs: the data reader
// must then pause. 0 when the flag is clear, when its owner has ended (or
// its id now belongs to another process), when the area's header does not
// hold the flag, or when the area is not available. A flag whose owner is
// not recorded holds as it is. Lock-free; while the flag is set it asks the
// system about the owner. Any thread (the data reader asks before every
// read).
KVNETSHARE_API int IsSoftwareCalibrationHotkey(void);

// Sets (nonzero) or clears (0) the software-calibration flag, as the
// sibling driver does while its software calibration runs. Setting records
// the calling process (id and creation time) as the flag's owner first, so
// that the flag reads as clear should the process end without clearing it.
// Does nothing when the area is not available. Any thread.
KVNETSHARE_API void SetSoftwareCalibrationHotkey(int value);

}  // extern "C"
