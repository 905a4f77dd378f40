// The switches of the driver's command line: the Start-menu actions
// "/calibrate", "/profiles" and "/wireless" (a leading "-" works as "/", and
// case does not matter). A second copy started with one hands its command
// to the running driver; the first copy runs it once the board is ready.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qx::app {

// The commands the switches stand for.
inline constexpr unsigned kCommandCalibrate = 50001;  // as other programs start a calibration
inline constexpr unsigned kCommandProfiles = 32783;   // the tray's "User Profile"
inline constexpr unsigned kCommandWireless = 32780;   // the tray's "Wireless Settings"

struct StartRequest {
    // The command to run; 0 for none.
    unsigned command = 0;
    // A switch that is none of ours (the first such argument), else empty.
    std::u16string unknown;
};

// Reads the arguments after the program's name. Empty arguments are
// skipped; more than one switch, or anything else, is unknown.
StartRequest ParseStartSwitches(std::span<const std::u16string> arguments);

// The message a second copy shows for an unknown switch.
std::u16string UnknownSwitchText(std::u16string_view argument);

// Whether `command` is one a switch stands for.
bool IsStartCommand(unsigned command);

}  // namespace qx::app
