// The board's command-interface traffic as bytes: the commands the device
// link writes and the rules that sort the reports it reads. Every command is
// 64 bytes: byte 0 the report id 0x08, byte 1 the command code, byte 63
// 0x55, every byte not named 0 (the HID layer pads it to the interface's
// output report length). Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "device/UsageRecord.h"

namespace qx::device {

// Reports are read into a 65-byte buffer (the longest input report is 64
// bytes), cleared before each read, so that every rule may look at byte 63.
inline constexpr std::size_t kReportBufferSize = 65;
using ReportBuffer = std::array<std::uint8_t, kReportBufferSize>;
using BoardCommand = std::array<std::uint8_t, 64>;

inline constexpr std::uint8_t kReportId = 0x08;
inline constexpr std::uint8_t kCommandEnd = 0x55;
inline constexpr std::uint8_t kInformationCode = 0xD0;
inline constexpr std::uint8_t kUsageCode = 0xDC;
inline constexpr std::uint8_t kModeCode = 0xDA;
inline constexpr std::uint8_t kWirelessReplyCode = 0xAA;

// A command with its frame and nothing else: 08, `code`, zeros, 55.
constexpr BoardCommand MakeCommand(std::uint8_t code) {
    BoardCommand command{};
    command[0] = kReportId;
    command[1] = code;
    command[63] = kCommandEnd;
    return command;
}

// Information request: 08 D0 ... 55.
BoardCommand InformationRequest();
// Usage request: 08 DC ... 55.
BoardCommand UsageRequest();
// Working-mode command: 08 DA 01 01 ... 55.
BoardCommand ModeCommand();
// Usage command: 08 DC 3C, the 60 record bytes at 3 to 62, 55.
BoardCommand UsageCommand(const UsageRecord& record);

// What the board said in an information reply.
struct InformationReply {
    int firmwareVersion = 0;  // byte 5
    // The 12 bytes between two 0x1D bytes 13 apart (the first such pair
    // starting at index 14 to 49); none when there is no such pair.
    std::optional<BoardIdBytes> boardId;
};

// The information reply (08 D0 with byte 2 = 11 or 19), or none.
std::optional<InformationReply> ParseInformationReply(const ReportBuffer& report);

// What the command reader does with one report, by its rules in order.
enum class CommandReport {
    kCalibrationSample,  // a pen report while the calibration window shows
    kInformation,        // the information reply: the ready steps follow
    kUsageReply,         // the board took the usage request
    kAcknowledgement,    // the board took a calibration command (D2, D3, D4)
    kOtherReply,         // a well-formed reply of another code: nothing to do
    kWirelessOther,      // anything else on a wireless board: pairing data or a receiver query
    kDropped,            // anything else on a wired board
};

// Sorts one report (byte 0 the report id). A wireless reply (byte 1 0xAA)
// is handed to the wireless rules before this and then sorted like any
// other report.
CommandReport ClassifyCommandReport(const ReportBuffer& report, bool bCalibrationVisible, bool bWireless);

// Byte 1 is 0xAA: a reply of the wireless receiver or transmitter.
constexpr bool IsWirelessReply(const ReportBuffer& report) { return report[1] == kWirelessReplyCode; }
// 08 DA on a wireless board: the receiver asks to be queried for its version.
constexpr bool IsReceiverVersionTrigger(const ReportBuffer& report) {
    return report[0] == kReportId && report[1] == kModeCode;
}

}  // namespace qx::device
