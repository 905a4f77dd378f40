// KVRawInput.dll: delivers the board's HID input reports through the
// Windows raw-input mechanism, for when the system holds the board's data
// interface itself.
//
// Windows only: this header is the DLL boundary, never included by core
// code. The DLL is built with KVRAWINPUT_BUILD defined (exports).
#pragma once

#ifndef _WIN32
#error "KVRawInput.h is the Windows DLL interface"
#endif

#include <windows.h>

#include "companion/CompanionCallbacks.h"

#if defined(KVRAWINPUT_BUILD)
#define KVRAWINPUT_API __declspec(dllexport)
#else
#define KVRAWINPUT_API __declspec(dllimport)
#endif

extern "C" {

// Starts the library's delivery thread with a message-only window that
// receives the raw input, and stores in *refreshMessage (when not null) the
// number of the registered window message that makes the library register
// again (send it to the returned window with both parameters 0). Returns
// that window, or null when the thread or window could not be created.
// `callback` gets every report (see RawReportCallback) on the delivery
// thread. Calling it again while running changes the callback and returns
// the same window. Call from the driver's UI thread.
KVRAWINPUT_API HWND StartLibrary(RawReportCallback callback, UINT* refreshMessage);

// Registers for the HID top-level collections of the device with these
// vendor and product ids (RIDEV_INPUTSINK: reports arrive while the driver
// is in the background); only that device's reports reach the callback.
// The ids are remembered, and the refresh message registers them again
// (after the board was plugged back in, say). Returns nonzero when at least
// one collection of the device was registered; 0 when the library is not
// started, the device has no HID collection present, or registration
// failed. Call from the driver's UI thread; it waits (at most 5 s) for the
// delivery thread to do the work.
KVRAWINPUT_API BOOL RegisterRawInput(unsigned short vendorId, unsigned short productId);

// Unregisters, destroys the window and ends the delivery thread; waits for
// the thread (handling messages sent to the caller meanwhile, so a callback
// that sends to the caller's windows cannot dead-lock it). No callback runs
// after it returns. Harmless when not started. Call from the thread that
// called StartLibrary, never from the callback.
KVRAWINPUT_API void ShutdownLibrary(void);

}  // extern "C"
