// KVWireless.dll: pairing of the wireless receiver and the pen transmitter.
//
// The library speaks the receiver protocol written down in
// docs/companion.md: each query operation writes one command through the
// WriteAndWaitCallback, and the receiver's 0xAA reply makes the driver call
// the next operation, so that version, identifier, name, lock information,
// transmitter and lock follow each other after a wireless board connects.
// The blocks passed by pointer are copied during the call and never kept.
// WirelessSetup opens the library's pairing window.
//
// Windows only: this header is the DLL boundary, never included by core
// code. The DLL is built with KVWIRELESS_BUILD defined (exports).
//
// Threads: every call may come from the driver's command reader thread,
// and SetDeviceInfo, WirelessSetup and the first QueryReceiverVersion from
// its UI thread. All calls are safe from any thread; WirelessSetup only from
// a thread with a message loop (the window lives on it).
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
// board of catalogue type "1", else 0. Returns nothing. Writes the version
// command (the receiver answers F2 E2).
KVWIRELESS_API void QueryReceiverVersion(WriteAndWaitCallback writeAndWait, int znFamily);

// The receiver told its version. Returns nothing. Writes the identifier
// command (answer F2 80).
KVWIRELESS_API void QueryReceiverID(WriteAndWaitCallback writeAndWait);

// The receiver told its identifier. Returns nothing. Writes the name
// command (answer F2 81).
KVWIRELESS_API void QueryReceiverName(WriteAndWaitCallback writeAndWait);

// The receiver told its name. Returns nothing. Writes the lock-information
// command (answer F5 80).
KVWIRELESS_API void QueryReceiverLockInfo(WriteAndWaitCallback writeAndWait);

// The receiver is paired with the transmitter of `transmitter` (Identity).
// Returns nothing. Keeps a copy of the block and writes the
// transmitter-in-range command (answer F3 80); null does nothing.
KVWIRELESS_API void QueryTransmitterName(WriteAndWaitCallback writeAndWait,
                                         qx::device::WirelessDeviceInfo* transmitter);

// Returns nonzero when the 12 identifier bytes of a transmitter reply equal
// the transmitter block's Identity (bytes 0-11): the pen heard is the one
// paired with this receiver. 0 when they differ, when the block's Identity
// is all zero (no pen paired), or when a pointer is null.
KVWIRELESS_API int CompareID(const unsigned char* identifier,
                             const qx::device::WirelessDeviceInfo* transmitter);

// Locks the receiver to the transmitter with `identifier` (12 bytes):
// writes the lock command (answer F6 80). Returns nothing. Keeps a copy of
// `receiver` (null is ignored); a null identifier does nothing.
KVWIRELESS_API void LockTransmitter(WriteAndWaitCallback writeAndWait,
                                    qx::device::WirelessDeviceInfo* receiver,
                                    const unsigned char* identifier);

// Hands over both blocks. Returns nothing. Keeps copies of both (a null
// pointer leaves that copy as it was); an open pairing window shows them.
KVWIRELESS_API void SetDeviceInfo(qx::device::WirelessDeviceInfo* receiver,
                                  qx::device::WirelessDeviceInfo* transmitter);

// Nonzero while the library's pairing window is open and wants every
// command-interface report through RawData.
KVWIRELESS_API int IsWirelessSetting(void);

// A command-interface report (report id first, `length` bytes) while
// the pairing window is open: the receiver's pairing replies. Returns
// nothing. Any pointer and length are safe.
KVWIRELESS_API void RawData(unsigned char* report, int length);

// Opens the pairing window, modeless and owned by `owner`, with texts from
// `languageFile` (section "WirelessDlg"; English without a file), and
// returns at once; a second call brings the open window to the front.
// Commands of the window go to the receiver through `writeAndWait`.
KVWIRELESS_API void WirelessSetup(const wchar_t* languageFile, WriteAndWaitCallback writeAndWait,
                                  HWND owner);

}  // extern "C"
