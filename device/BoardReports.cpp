/*
 * Builds the board's 64-byte commands on MakeCommand's frame and sorts the reports read from the
 * command interface. ParseInformationReply takes the firmware byte and looks for the board id
 * between two marks. ClassifyCommandReport applies its rules in a fixed order: calibration
 * samples, then the information reply, then well-formed replies by code, then the wired or
 * wireless remainder.
 */
#include "device/BoardReports.h"

#include <algorithm>

namespace qx::device {

namespace {

constexpr std::uint8_t kPenReportMaxCode = 7;
constexpr std::uint8_t kAckStart = 0xD2;   // calibration start
constexpr std::uint8_t kAckFinish = 0xD3;  // calibration finish
constexpr std::uint8_t kAckApply = 0xD4;   // profile applied
constexpr std::uint8_t kReplyOk = 0x28;
constexpr std::size_t kFirmwareByte = 5;
constexpr std::size_t kBoardIdMark = 0x1D;
constexpr std::size_t kBoardIdFirstMark = 14;
constexpr std::size_t kBoardIdLastMark = 49;

bool IsInformationReply(const ReportBuffer& r) {
    return r[0] == kReportId && r[1] == kInformationCode && (r[2] == 11 || r[2] == 19);
}

bool IsWellFormedReply(const ReportBuffer& r) {
    return r[0] == kReportId && r[63] == kCommandEnd && (r[2] == kReplyOk || r[2] == 0x00);
}

}  // namespace

BoardCommand InformationRequest() { return MakeCommand(kInformationCode); }

BoardCommand UsageRequest() { return MakeCommand(kUsageCode); }

BoardCommand ModeCommand() {
    BoardCommand command = MakeCommand(kModeCode);
    command[2] = 0x01;
    command[3] = 0x01;
    return command;
}

BoardCommand UsageCommand(const UsageRecord& record) {
    BoardCommand command = MakeCommand(kUsageCode);
    // Byte 2 carries the record's size, and the copy starts at byte 3, so the end mark at 63
    // survives only while the record is at most 60 bytes.
    command[2] = static_cast<std::uint8_t>(record.size());
    std::copy(record.begin(), record.end(), command.begin() + 3);
    return command;
}

std::optional<InformationReply> ParseInformationReply(const ReportBuffer& report) {
    if (!IsInformationReply(report)) return std::nullopt;
    InformationReply reply;
    reply.firmwareVersion = report[kFirmwareByte];
    // Marks sit 13 apart with the 12 id bytes between them: marks at 14 and 27 give bytes 15 to
    // 26. The last start, 49, puts its second mark at 62, inside the buffer. The first matching
    // pair wins; with no match, the id stays empty but the firmware version is still set.
    for (std::size_t i = kBoardIdFirstMark; i <= kBoardIdLastMark; ++i) {
        if (report[i] != kBoardIdMark || report[i + 13] != kBoardIdMark) continue;
        BoardIdBytes id{};
        std::copy_n(report.begin() + static_cast<std::ptrdiff_t>(i + 1), id.size(), id.begin());
        reply.boardId = id;
        break;
    }
    return reply;
}

CommandReport ClassifyCommandReport(const ReportBuffer& r, bool bCalibrationVisible, bool bWireless) {
    // Checked first, so while the calibration window shows, any report with code 0 to 7 never
    // reaches the reply rules.
    if (bCalibrationVisible && r[1] <= kPenReportMaxCode) return CommandReport::kCalibrationSample;
    if (IsInformationReply(r)) return CommandReport::kInformation;
    if (IsWellFormedReply(r)) {
        switch (r[1]) {
            case kUsageCode: return CommandReport::kUsageReply;
            case kAckStart:
            case kAckFinish:
            case kAckApply: return CommandReport::kAcknowledgement;
            default: return CommandReport::kOtherReply;
        }
    }
    return bWireless ? CommandReport::kWirelessOther : CommandReport::kDropped;
}

}  // namespace qx::device
