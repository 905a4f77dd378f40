// KVWireless.dll: pairing of the wireless receiver and the pen transmitter.
//
// This library does not pair. Every operation below is exported with the
// arguments the driver passes, so that the driver links and runs against
// it; the library keeps copies of the blocks it is given and nothing more.
// It sends nothing to the receiver (it never calls the
// WriteAndWaitCallback), IsWirelessSetting is always 0, and WirelessSetup
// tells the user that pairing is not available.
//
// Windows only: this header is the DLL boundary, never included by core
// code. The DLL is built with KVWIRELESS_BUILD defined (exports).
//
// Threads: every call may come from the driver's command reader thread,
// and SetDeviceInfo, WirelessSetup and the first QueryReceiverVersion from
// its UI thread. All calls are safe from any thread.
#pragma once

#ifndef _WIN32
#error "KVWireless.h is the Windows DLL interface"
#endif

#include <windows.h>

#include "companion/CompanionCallbacks.h"
#include "device/WirelessDeviceInfo.h"

#if defined(KVWIRELESS_BUILD)
#define KVWIRELESS_API __declspec(dllexport)
#else
#define KVWIRELESS_API __declspec(dllimport)
#endif

extern "C" {

// A wireless board was connected or asked for it. `znFamily` is 1 for a
// board of catalogue type "1", else 0. Returns nothing. Remembers
// `znFamily`; asks the receiver nothing.
KVWIRELESS_API void QueryReceiverVersion(WriteAndWaitCallback writeAndWait, int znFamily);

// The receiver announced its wireless id. Returns nothing; does nothing.
KVWIRELESS_API void QueryReceiverID(WriteAndWaitCallback writeAndWait);

// The receiver sent its name. Returns nothing; does nothing.
KVWIRELESS_API void QueryReceiverName(WriteAndWaitCallback writeAndWait);

// The receiver sent its lock information. Returns nothing; does nothing.
KVWIRELESS_API void QueryReceiverLockInfo(WriteAndWaitCallback writeAndWait);

// A transmitter announced itself. Returns nothing. Keeps a copy of
// `transmitter` (null is ignored).
KVWIRELESS_API void QueryTransmitterName(WriteAndWaitCallback writeAndWait,
                                         qx::device::WirelessDeviceInfo* transmitter);

// Returns nonzero when the 12 identifier bytes of a transmitter reply equal
// the transmitter block's Identity (bytes 0-11): this is the transmitter
// that announced itself. 0 when they differ, when the block's Identity is
// all zero (no transmitter known yet), or when a pointer is null.
KVWIRELESS_API int CompareID(const unsigned char* identifier,
                             const qx::device::WirelessDeviceInfo* transmitter);

// Locks the receiver to the transmitter with `identifier` (12 bytes).
// Returns nothing. Keeps a copy of `receiver` (null is ignored) and sends
// the receiver nothing.
KVWIRELESS_API void LockTransmitter(WriteAndWaitCallback writeAndWait,
                                    qx::device::WirelessDeviceInfo* receiver,
                                    const unsigned char* identifier);

// Hands over both blocks. Returns nothing. Keeps copies of both (a null
// pointer leaves that copy as it was).
KVWIRELESS_API void SetDeviceInfo(qx::device::WirelessDeviceInfo* receiver,
                                  qx::device::WirelessDeviceInfo* transmitter);

// Nonzero while the library's pairing dialog is active and wants every
// command-interface report through RawData. Always 0: there is no pairing
// dialog.
KVWIRELESS_API int IsWirelessSetting(void);

// A command-interface report (report id first, `length` bytes) while
// pairing is active. Returns nothing. Ignored (any pointer and length are
// safe).
KVWIRELESS_API void RawData(unsigned char* report, int length);

// Shows the pairing user interface, owned by `owner`, with texts from
// `languageFile`: a message box saying that pairing is not available
// (section "WirelessDlg", keys "Title" and "NotAvailable").
// Returns when it closes. UI thread.
KVWIRELESS_API void WirelessSetup(const wchar_t* languageFile, WriteAndWaitCallback writeAndWait,
                                  HWND owner);

}  // extern "C"
