// Callbacks the driver hands to its companion libraries. Plain C function
// pointers with the default (cdecl) calling convention.
#pragma once

extern "C" {

// Sends `length` bytes as one output report on the board's command
// interface and waits for the board's answer. Returns 1 when the report was
// written or a reply arrived, 0 when it could not be written within about
// five seconds. KVWireless.dll may call it on any thread.
typedef int (*WriteAndWaitCallback)(unsigned char* report, int length);

// Receives one HID input report (report id first, `length` bytes) of the
// device named in RegisterRawInput. KVRawInput.dll calls it on its own
// delivery thread; the bytes are valid only during the call.
typedef void (*RawReportCallback)(unsigned char* report, int length);

}  // extern "C"
