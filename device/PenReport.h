// The pen report decoder: one input report of the board's data interface (or
// of the raw-input route) to up to four pen contacts. A pure function: every
// piece of context (board family, product id, firmware number, the screen
// size the calibration belongs to, the time) is passed in.
//
// Report layouts, byte 0 being the report id; U(k) is the unsigned 16-bit
// little-endian value at bytes k, k+1; S(r) = (r - 4096) * E / 4096 with E
// the screen width (x) or height (y), so raw 4096 maps to 0 and 8192 to E.
//
//   YL 0xD214/0xD215   id=b0  state=b1!=0 ? 7:4  x=S(U2) y=S(U4)  low battery (b12&0xD0)==0xD0
//   YL other           id=b1  state=(b6&0x1F) ? 7:4  x=S(U2) y=S(U4)  low battery (b9&0xD0)==0xD0
//   ZN 0x0501/0xD500/0xD505, up to 4 contacts k:  present when b(1+6k)!=0,
//                      id=b(2+6k) x=S(U(3+6k)) y=S(U(5+6k)); then for j=0..3
//                      the contact with id b(26+9j) takes x=U(27+9j) y=U(29+9j) unscaled
//   ZN other           state=b1 (7 or 4)  id=b2  x=S(U3) y=S(U5); none when b7 is 7 or 4;
//                      firmware 31..39: x=U35 y=U37 unscaled when b33 is 7 or 4;
//                      firmware >= 40: x=U14 y=U16 unscaled
//
// Bytes at or past `length` read as 0 (the readers' buffers are zero-filled
// past the report), so the decoder never reads outside the report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::device {

inline constexpr std::uint8_t kPenTouching = 7;
inline constexpr std::uint8_t kPenUp = 4;
inline constexpr int kMaxPenContacts = 4;

struct PenContact {
    std::uint8_t state = 0;  // 7 pen touching, 4 pen up
    std::uint32_t id = 0;    // contact id
    std::int32_t x = 0;      // screen position
    std::int32_t y = 0;
    std::uint32_t tick = 0;  // tick count; set only for YL 0xD214/0xD215
};

// Board family as the catalogue gives it: 0 for the ZN family, any other
// value for YL.
struct PenDecodeContext {
    int deviceFamily = 0;
    std::uint16_t productId = 0;
    int firmwareVersion = 0;
    std::int32_t screenCx = 0;  // width of the calibrated screen, pixels
    std::int32_t screenCy = 0;  // height
    std::uint32_t now = 0;      // tick count stored into YL 0xD214/0xD215 contacts
};

// What a YL report says about the pen's battery.
struct PenBattery {
    bool reported = false;         // a YL report was decoded (ZN reports carry no flag)
    bool low = false;              // the report flags a low battery
    std::uint32_t intervalMs = 0;  // minimum time between two reminders
};

// Decodes `report` (`length` bytes) into `contacts` (room for 4). Returns
// the number of contacts, 0 when the report is not a usable pen report
// (also when report or contacts is null or length is below 12). Contacts not
// reported keep their values; a multi-contact report leaves `state` alone.
// `battery` (optional) receives the low-battery flag of YL reports.
int DecodePenReport(const std::uint8_t* report, std::size_t length, PenContact* contacts,
                    const PenDecodeContext& context, PenBattery* battery = nullptr);

// The low-battery reminder's state (signed count, tick of the last reminder).
struct LowBatteryState {
    int warnCount = 0;
    std::uint32_t warnTick = 0;
};

// Steps the reminder for one decoded YL report; returns true when the
// low-battery balloon is due now. A low report counts only once the
// interval since the last reminder has passed; the 12th such report fires
// and starts a new interval. A normal report after a reminder clears the wait.
bool StepLowBatteryReminder(LowBatteryState& state, const PenBattery& battery, std::uint32_t now);

}  // namespace qx::device
