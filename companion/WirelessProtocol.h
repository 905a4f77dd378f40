// The wireless receiver's protocol as KVWireless.dll speaks it (written down
// in docs/companion.md). OS-free: the library and the simulated receiver
// both build and read reports with it.
//
// Commands (output reports, 64 bytes, every byte not named 0):
//   08 AB <op> <arguments from byte 3> .. 55 (byte 63)
// Replies (input reports on the command interface): 08 AA <b2> <b3> ..
//
//   op  command                      arguments             reply
//   01  receiver version             -                     F2 E2: [4] version, [8] 55
//   02  receiver identifier          -                     F2 80: [4] 01, [5-16] identifier
//   03  receiver name                -                     F2 81: [4] 01, [5-16] name (ASCII, zero-padded)
//   04  lock information             -                     F5 80: [4] CD, [6-17] paired pen's identifier;
//                                                          or [4] 00: no pen paired
//   05  transmitter in range         [3-14] paired pen     F3 80: [4] 01, [5-16] identifier of the pen
//                                                          heard, [17-28] its name; [4] 00: none heard
//   06  lock to a pen                [3-14] identifier     F6 80: [4] 01 locked ([5-16] identifier), 00 refused
//   07  pairing mode on              [3] seconds           F7 80: [4] 01
//   08  pairing mode off             -                     F7 82: [4] 01
//   09  unpair                       -                     F5 80: [4] 00
//   0A  pairing mode?                -                     F7 83: [4] 01 on, 00 off
//
// While in pairing mode, a pen whose pair button is pressed is announced
// (and pairing mode ends): F7 81: [4] 01 a free pen, 02 a pen paired with
// another receiver; [5-16] its identifier, [17-28] its name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qx::companion::wireless {

inline constexpr std::uint8_t kReportId = 0x08;
inline constexpr std::uint8_t kCommandCode = 0xAB;
inline constexpr std::uint8_t kReplyCode = 0xAA;
inline constexpr std::uint8_t kEndMark = 0x55;
inline constexpr std::size_t kCommandLength = 64;
inline constexpr std::size_t kFieldBytes = 12;

enum class Op : std::uint8_t {
    kVersion = 0x01,
    kReceiverId = 0x02,
    kReceiverName = 0x03,
    kLockInfo = 0x04,
    kTransmitter = 0x05,
    kLock = 0x06,
    kPairingOn = 0x07,
    kPairingOff = 0x08,
    kUnpair = 0x09,
    kPairingStatus = 0x0A,
};

// Reply bytes 2 and 3.
inline constexpr std::uint8_t kReceiverGroup = 0xF2;
inline constexpr std::uint8_t kVersionReply = 0xE2;
inline constexpr std::uint8_t kIdReply = 0x80;
inline constexpr std::uint8_t kNameReply = 0x81;
inline constexpr std::uint8_t kLockInfoGroup = 0xF5;
inline constexpr std::uint8_t kTransmitterGroup = 0xF3;
inline constexpr std::uint8_t kLockGroup = 0xF6;
inline constexpr std::uint8_t kPairingGroup = 0xF7;
inline constexpr std::uint8_t kPairingOnReply = 0x80;
inline constexpr std::uint8_t kPenAnnounced = 0x81;
inline constexpr std::uint8_t kPairingOffReply = 0x82;
inline constexpr std::uint8_t kPairingStatusReply = 0x83;
inline constexpr std::uint8_t kFirst = 0x80;  // byte 3 of F5, F3 and F6 replies

// Byte 4 values.
inline constexpr std::uint8_t kYes = 0x01;
inline constexpr std::uint8_t kPenPaired = 0xCD;
inline constexpr std::uint8_t kFreePen = 0x01;
inline constexpr std::uint8_t kForeignPen = 0x02;

using Command = std::array<std::uint8_t, kCommandLength>;
using Field = std::array<std::uint8_t, kFieldBytes>;

// One command: op at byte 2, `field` (when given) at bytes 3-14, or
// `argument` at byte 3.
constexpr Command BuildCommand(Op op, const std::uint8_t* field = nullptr, std::uint8_t argument = 0) {
    Command c{};
    c[0] = kReportId;
    c[1] = kCommandCode;
    c[2] = static_cast<std::uint8_t>(op);
    if (field) {
        for (std::size_t i = 0; i < kFieldBytes; ++i) c[3 + i] = field[i];
    } else {
        c[3] = argument;
    }
    c[kCommandLength - 1] = kEndMark;
    return c;
}

// True for a report that is a wireless command (byte 0 08, byte 1 AB).
constexpr bool IsCommand(const std::uint8_t* report, std::size_t length) {
    return report && length >= 3 && report[0] == kReportId && report[1] == kCommandCode;
}

}  // namespace qx::companion::wireless
