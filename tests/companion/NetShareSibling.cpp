// A stand-in for the sibling driver: sets the software-calibration flag in
// the shared area through KVNetShare.dll, then ends without clearing it, as
// a sibling that crashed would.
//   qx_netshare_sibling.exe          sets the flag and ends at once
//   qx_netshare_sibling.exe EVENT    sets the flag, ends when the named event
//                                    is set (after 30 s at the latest)
#include <windows.h>

#include "companion/KVNetShare.h"

int main(int argc, char** argv) {
    SetSoftwareCalibrationHotkey(1);
    if (argc < 2) return 0;
    const HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
    if (!event) return 2;
    WaitForSingleObject(event, 30000);
    CloseHandle(event);
    return 0;
}
