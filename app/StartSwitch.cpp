/*
 * Turns command-line arguments into one start command: CommandOf strips a leading "/" or "-" and
 * matches the rest, case folded, against kSwitches, and ParseStartSwitches accepts at most one
 * match. IsStartCommand and UnknownSwitchText serve the same switches.
 */
#include "app/StartSwitch.h"

#include <array>

namespace qx::app {
namespace {

struct Switch {
    std::u16string_view name;
    unsigned command;
};

constexpr std::array kSwitches{
    Switch{u"calibrate", kCommandCalibrate},
    Switch{u"profiles", kCommandProfiles},
    Switch{u"wireless", kCommandWireless},
};

// Only A-Z are folded; every other unit compares as it is.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

unsigned CommandOf(std::u16string_view argument) {
    // An argument shorter than two units, or one without the prefix, gives 0: "-WIRELESS" matches,
    // but "wireless" and "/" do not.
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) return 0;
    for (const Switch& s : kSwitches)
        if (SameIgnoringCase(argument.substr(1), s.name)) return s.command;
    return 0;
}

}  // namespace

StartRequest ParseStartSwitches(std::span<const std::u16string> arguments) {
    StartRequest request;
    for (const std::u16string& argument : arguments) {
        if (argument.empty()) continue;
        const unsigned command = CommandOf(argument);
        // A second switch, even a repeat, clears the command and reports that argument:
        // "/calibrate /profiles" gives unknown "/profiles".
        if (command == 0 || request.command != 0) {
            request.command = 0;
            request.unknown = argument;
            return request;
        }
        request.command = command;
    }
    return request;
}

std::u16string UnknownSwitchText(std::u16string_view argument) {
    // The switches listed here are written out by hand, apart from kSwitches.
    return u"QX Hotkey Driver does not know the switch \"" + std::u16string(argument) +
           u"\".\r\n\r\nThe switches it knows:\r\n/calibrate  (calibrate the whiteboard)\r\n"
           u"/profiles  (calibration profiles)\r\n/wireless  (wireless pairing)";
}

bool IsStartCommand(unsigned command) {
    for (const Switch& s : kSwitches)
        if (s.command == command) return true;
    return false;
}

}  // namespace qx::app
