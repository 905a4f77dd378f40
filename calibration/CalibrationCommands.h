// The calibration's pure parts: the board commands of a run, byte for byte,
// the nine target positions on a screen, and the whiteboard size the board
// measured. No state; any thread.
//
// Targets, in slot order (left column top to bottom, then the middle and the
// right column), with margin m on a W x H screen (halves truncated):
//
//   0 (m, m)        3 (W/2, m)        6 (W-m, m)
//   1 (m, H/2)      4 (W/2, H/2)      7 (W-m, H/2)
//   2 (m, H-m)      5 (W/2, H-m)      8 (W-m, H-m)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calibration/ProfileFile.h"
#include "device/BoardReports.h"

namespace qx::calibration {

// A command as handed to the command interface: 64 bytes, byte 0 the report
// id 0x08, byte 1 the code, byte 63 0x55, every byte not named 0.
using CalibCommand = device::BoardCommand;

inline constexpr std::uint8_t kStartCode = 0xD2;
inline constexpr std::uint8_t kFinishCode = 0xD3;
inline constexpr std::uint8_t kCancelCode = 0xD4;
// The run's points; the commands carry points only for this count.
inline constexpr int kCalibPointCount = 9;
// Margin of the outer targets when "Calibration.ini" gives none.
inline constexpr int kDefaultMargin = 50;

// Start: 08 D2 28, screen width and height (low 16 bits, high byte first) at
// 3-4 and 5-6, and when `count` is 9 the nine `targets` at 7-42 (x high,
// x low, y high, y low each).
CalibCommand StartCommand(int screenCx, int screenCy, int count, const CalibPoints& targets);
// Finish: as the start command, with the measured `boardPoints` at 7-42.
CalibCommand FinishCommand(int screenCx, int screenCy, int count, const CalibPoints& boardPoints);
// Cancel: 08 D4, 55.
CalibCommand CancelCommand();

// The nine targets of a W x H screen with `margin` (slots 9-19 zero).
CalibPoints ComputeTargets(int screenCx, int screenCy, int margin);

// The projected screen's extent in raw board units, from the nine measured
// points of a run on a W x H screen: the mean distance of the outer columns
// and the height of the middle column, scaled by W / (W - 100) and
// H / (H - 100) (the outer targets of the default margin lie 100 pixels
// apart less than the screen). None when the screen is 100 pixels or less
// in either direction, or a result does not fit 32 bits.
struct WhiteboardSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WhiteboardSize&, const WhiteboardSize&) = default;
};
std::optional<WhiteboardSize> ComputeWhiteboardSize(const CalibPoints& boardPoints, int screenCx, int screenCy);

// A setting's text read as a signed decimal number, as the settings keep
// them: leading blanks and a sign are taken, the digits up to the first
// other character count, no digits give 0; a value past 32 bits is clamped.
int ParseSettingInt(std::u16string_view text);

}  // namespace qx::calibration
