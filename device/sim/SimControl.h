// Drives a simulated bus from text commands, one per line, so that a running
// simulation build of the driver can be plugged, unplugged and written on
// from outside (tools/qxsim.sh appends the lines to a file it watches):
//
//   plug MODEL [BOARDID]        a board of a known model (BOARDID: 24 hex digits)
//   unplug [all]                the board plugged last (all: every device)
//   device VID PID              another HID device (hexadecimal ids)
//   tap X Y                     a pen tap at a raw position on the board plugged last
//   stroke X1 Y1 X2 Y2 STEPS    a stroke between two raw positions
//   lowbattery on|off           pen reports flag a low battery from now on
//   replies normal|lost|late MS how the board answers commands from now on
//   acks normal|lost|late MS [N]  how the board acknowledges the calibration
//                               commands (D2, D3, D4): all of them, or the next N
//   failwrites N [timeout] [command|data]   the next N writes fail (or time out)
//   failreads N [command|data]  the next N reads fail at once
//   pen FAULT [N [VALUE]]       the next N pen reports are lost, duplicated,
//                               truncated (to VALUE bytes) or delayed (VALUE ms);
//                               "pen none" sends them as they are again
//   trigger                     the wireless receiver asks for its version (08 DA)
//   sleep                       the system goes to sleep: device notices are
//                               held back until it wakes
//   wake                        the system resumes (the driver is told so)
//   wirelesspen paired|unpaired|foreign|away   the pens the wireless receiver hears
//   pairbutton                  the pair button of the pen in range is pressed
//                               (an error unless the receiver is in pairing mode)
//
// Empty lines and lines starting with '#' are ignored. Not thread-safe itself
// (one control thread); the bus is.
#pragma once

#include <string_view>
#include <vector>

#include "device/sim/SimulatedBoard.h"

namespace qx::device::sim {

enum class ControlResult {
    kDone,            // done; the device list is unchanged
    kDevicesArrived,  // a device was plugged
    kDevicesLeft,     // a device was unplugged
    kIgnored,         // an empty line or a comment
    kError,           // not understood, or nothing to act on
    kSystemSleeps,    // the system went to sleep
    kSystemWakes,     // the system resumed
};

class CSimControl {
public:
    explicit CSimControl(SimulatedBus& bus) : m_bus(bus) {}
    ControlResult Run(std::string_view line);

private:
    SimulatedBus& m_bus;
    std::vector<DeviceId> m_boards;  // plugged boards, last one last
};

}  // namespace qx::device::sim
