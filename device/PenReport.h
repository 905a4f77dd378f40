// The pen report decoder: one input report of the board's data interface (or
// of the raw-input route) to up to four pen contacts. A pure function: every
// piece of context (board family, product id, firmware number, the screen
// size the calibration belongs to, the time) is passed in.
//
// Report layouts, byte 0 being the report id; U(k) is the unsigned 16-bit
// little-endian value at bytes k, k+1; S(r) = (r - 4096) * E / 4096 with E
// the screen width (x) or height (y), so raw 4096 maps to 0 and 8192 to E.
//
//   YL 0xD214/0xD215   id=b0  state=b1!=0 ? 7:4  raw x=U2 y=U4  low battery (b12&0xD0)==0xD0
//                      lifted: b1 is 0
//   YL other           id=b1  state=(b6&0x1F) ? 7:4  raw x=U2 y=U4  low battery (b9&0xD0)==0xD0
//                      lifted: b6 is 0 on the data interface, state "up" on raw input
//   ZN 0x0501/0xD500/0xD505, up to 4 contacts k:  present when b(1+6k)!=0,
//                      state=b(1+6k) id=b(2+6k) raw x=U(3+6k) y=U(5+6k); then for
//                      j=0..3 the contact with id b(26+9j) takes the board's own
//                      unscaled position x=U(27+9j) y=U(29+9j); lifted: b1 is 4
//   ZN other           state=b1 (7 or 4)  id=b2  raw x=U3 y=U5; none when b7 is 7 or 4;
//                      firmware 31..39: raw x=U35 y=U37 when b33 is 7 or 4;
//                      firmware >= 40: raw x=U14 y=U16; lifted: b1 is 4
//
// Every position comes out in the board's hotkey plane (see
// IsScreenPixelPlane): raw board units as they stand, or screen pixels
// S(raw) = (raw - 4096) * E / 4096 with E the calibrated screen's width (x)
// or height (y), so raw 4096 maps to 0 and 8192 to E. Whichever field of
// the layout a position came from, the hit test and the capture compare it
// with hotkey positions of that one plane.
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
    std::int32_t x = 0;      // position in the board's hotkey plane
    std::int32_t y = 0;
    std::uint32_t tick = 0;  // tick count; set only for YL 0xD214/0xD215
};

// Product ids whose pen reports carry several contacts.
constexpr bool IsMultiContactProduct(std::uint16_t productId) {
    return productId == 0x0501 || productId == 0xD500 || productId == 0xD505;
}

// Whether a board's pen points and hotkey positions are screen pixels rather
// than raw board units: never for a multi-contact board; otherwise for a YL
// board, a wireless board, or a firmware number below 31.
constexpr bool IsScreenPixelPlane(int deviceFamily, std::uint16_t productId, bool bWireless, int firmwareVersion) {
    if (IsMultiContactProduct(productId)) return false;
    return deviceFamily != 0 || bWireless || firmwareVersion < 31;
}

// Which way a report reached the driver: the data reader, or the raw-input
// library. A YL board's lift reads differently on the two.
enum class PenRoute : std::uint8_t { kDataReader, kRawInput };

// Board family as the catalogue gives it: 0 for the ZN family, any other
// value for YL.
struct PenDecodeContext {
    int deviceFamily = 0;
    std::uint16_t productId = 0;
    int firmwareVersion = 0;
    std::int32_t screenCx = 0;  // width of the calibrated screen, pixels
    std::int32_t screenCy = 0;  // height
    std::uint32_t now = 0;      // tick count stored into YL 0xD214/0xD215 contacts
    bool bWireless = false;     // reached through the wireless receiver
    PenRoute route = PenRoute::kDataReader;
};

// What a YL report says about the pen's battery.
struct PenBattery {
    bool reported = false;         // a YL report was decoded (ZN reports carry no flag)
    bool low = false;              // the report flags a low battery
    std::uint32_t intervalMs = 0;  // minimum time between two reminders
};

// What the calibrations' sample collector takes from a report: the raw
// board position of its first contact (no plane applied), and whether the
// contact ends with it. Every report of 7 bytes or more has one, except a
// ZN report that carries a second contact (byte 7 a pen state).
//   screen position: YL x=U2 y=U4; ZN x=U3 y=U5
//   hotkey position: as the screen one, but a ZN board's own precise
//     position where the layout has it: multi-contact boards the block
//     whose id is byte 2 (none: no hotkey position), firmware 31..39 U35/U37
//     when byte 33 is a pen state, firmware 40 and above U14/U16
//   contact end: ZN byte 1 is 4; YL 0xD214/0xD215 byte 1 is 0; other YL
//     (byte 6 AND 0x1F) is 0
struct PenSample {
    bool bPresent = false;
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    bool bHotkeyPosition = false;
    std::int32_t hotkeyX = 0;
    std::int32_t hotkeyY = 0;
    bool bContactEnd = false;
};

// One pen report, decoded: its contacts (positions in the hotkey plane),
// whether it lifts the pen, what it says of the battery, and the sample the
// calibrations take from it.
struct PenFrame {
    int count = 0;  // contacts; 0 when the report is not a usable pen report
    PenContact contacts[kMaxPenContacts];
    bool bLifted = false;  // the report ends the contact (meaningful when count > 0)
    PenBattery battery;
    PenSample sample;
};

// The one reader of pen-report bytes. Missing input or fewer than 12 bytes
// give a frame without contacts (a report of 7 bytes or more still has its
// sample).
PenFrame DecodePenFrame(const std::uint8_t* report, std::size_t length, const PenDecodeContext& context);

// Decodes `report` (`length` bytes) into `contacts` (room for 4). Returns
// the number of contacts, 0 when the report is not a usable pen report
// (also when report or contacts is null or length is below 12). Contacts not
// reported keep their values. `battery` (optional) receives the low-battery
// flag of YL reports.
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
