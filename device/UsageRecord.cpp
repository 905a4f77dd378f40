/*
 * Converts board ids and usage records to and from uppercase hexadecimal UTF-16 text, two
 * characters per byte. It also reads and adds to the usage minutes held little-endian in record
 * bytes 1 to 4.
 */
#include "device/UsageRecord.h"

namespace qx::device {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Any character that is not a hex digit counts as 0, so "G1" parses to 0x01.
std::uint8_t NibbleOf(char16_t c) {
    if (c >= u'0' && c <= u'9') return static_cast<std::uint8_t>(c - u'0');
    if (c >= u'A' && c <= u'F') return static_cast<std::uint8_t>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f') return static_cast<std::uint8_t>(c - u'a' + 10);
    return 0;
}

// Byte 0xA7 appends "A7", high nibble first.
void AppendHex(std::u16string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

}  // namespace

std::u16string UsageValueName(const BoardIdBytes& boardId) {
    std::u16string name;
    name.reserve(boardId.size() * 2);
    for (std::uint8_t byte : boardId) AppendHex(name, byte);
    return name;
}

UsageRecord ParseUsageRecord(std::u16string_view text) {
    UsageRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::size_t at = i * 2;
        // Text shorter than the record leaves the missing nibbles 0; characters past the record's
        // size are ignored.
        const std::uint8_t high = at < text.size() ? NibbleOf(text[at]) : 0;
        const std::uint8_t low = at + 1 < text.size() ? NibbleOf(text[at + 1]) : 0;
        record[i] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return record;
}

std::u16string FormatUsageRecord(const UsageRecord& record) {
    std::u16string text;
    text.reserve(record.size() * 2);
    for (std::uint8_t byte : record) AppendHex(text, byte);
    return text;
}

// Byte 0 is not part of the count.
std::uint32_t UsageMinutes(const UsageRecord& record) {
    return static_cast<std::uint32_t>(record[1]) | static_cast<std::uint32_t>(record[2]) << 8 |
           static_cast<std::uint32_t>(record[3]) << 16 | static_cast<std::uint32_t>(record[4]) << 24;
}

void AddUsageMinutes(UsageRecord& record, std::uint32_t minutes) {
    // The sum wraps modulo 2^32; 255 (bytes FF 00 00 00) plus 2 gives 257, stored as 01 01 00 00.
    const std::uint32_t total = UsageMinutes(record) + minutes;
    for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(total >> (8 * i));
}

}  // namespace qx::device
