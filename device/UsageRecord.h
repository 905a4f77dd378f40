// The per-board usage record: 60 bytes kept in the registry as 120
// upper-case hexadecimal digits under a value named after the board's
// 12-byte identifier, and sent to the board in the usage command. Bytes 1 to
// 4 hold a little-endian count of minutes of use; the others are carried
// unchanged. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::device {

using UsageRecord = std::array<std::uint8_t, 60>;
using BoardIdBytes = std::array<std::uint8_t, 12>;

// The registry section of the usage records.
inline constexpr std::u16string_view kUsageSection = u"WhiteBoard";

// The value name of a board's record: 24 upper-case hexadecimal digits.
std::u16string UsageValueName(const BoardIdBytes& boardId);

// Reads a stored record: the first 120 characters as 60 pairs, first
// character the high nibble. Pairs beyond the end of the text are 0; a
// character that is not a hexadecimal digit counts as 0.
UsageRecord ParseUsageRecord(std::u16string_view text);

// The record as 120 upper-case hexadecimal digits.
std::u16string FormatUsageRecord(const UsageRecord& record);

// The minutes of use in bytes 1 to 4.
std::uint32_t UsageMinutes(const UsageRecord& record);
// Adds `minutes` to bytes 1 to 4 (wrapping like the 32-bit count it is).
void AddUsageMinutes(UsageRecord& record, std::uint32_t minutes);

// Whole minutes between two tick counts (wrap-around safe).
constexpr std::uint32_t MinutesBetween(std::uint32_t fromTick, std::uint32_t toTick) {
    return static_cast<std::uint32_t>(toTick - fromTick) / 60000U;
}

}  // namespace qx::device
