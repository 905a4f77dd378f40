/*
 * Writes and reads a calibration profile as little-endian 32-bit words at fixed offsets.
 * SerializeProfile emits the three header words, the screen size and point count, then all 20
 * target slots and all 20 board slots: 86 words, 344 bytes. ReadProfile fills every field before
 * it checks anything, with absent bytes read as zero. It then records the first failure in this
 * order: empty, shorter than the header, wrong header words, shorter than 344 bytes.
 */
#include "calibration/ProfileFile.h"

#include <bit>
#include <cstring>

namespace qx::calibration {
namespace {

// Lowest byte first, so 0x01020304 is written as 04 03 02 01.
void PutInt(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Little-endian int32 at `offset`, or 0 when the file ends before it.
std::int32_t GetInt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // A word only partly inside the file also gives 0: a 22-byte file read at offset 20 gives 0,
    // not two of its bytes.
    if (bytes.size() < offset + 4) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Slot i's x is at offset + 8i and y at offset + 8i + 4; the last board slot starts at 184 + 152 =
// 336 and ends at 344.
void GetSlots(std::span<const std::uint8_t> bytes, std::size_t offset, CalibPoints& slots) {
    for (std::size_t i = 0; i < kProfileSlots; ++i) {
        slots[i].x = GetInt(bytes, offset + i * 8);
        slots[i].y = GetInt(bytes, offset + i * 8 + 4);
    }
}

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kTargetsOffset = 24;
constexpr std::size_t kPointsOffset = kTargetsOffset + kProfileSlots * 8;

}  // namespace

std::vector<std::uint8_t> SerializeProfile(const CalibrationRunData& run) {
    std::vector<std::uint8_t> out;
    out.reserve(kProfileFileSize);
    // The float's bit pattern is written as an integer, so it takes the same byte order as every
    // other word.
    PutInt(out, std::bit_cast<std::uint32_t>(1.004f));
    PutInt(out, 1);
    PutInt(out, 6);
    PutInt(out, static_cast<std::uint32_t>(run.screenCx));
    PutInt(out, static_cast<std::uint32_t>(run.screenCy));
    PutInt(out, static_cast<std::uint32_t>(run.pointCount));
    for (const CalibPoint& p : run.targets) {
        PutInt(out, static_cast<std::uint32_t>(p.x));
        PutInt(out, static_cast<std::uint32_t>(p.y));
    }
    for (const CalibPoint& p : run.boardPoints) {
        PutInt(out, static_cast<std::uint32_t>(p.x));
        PutInt(out, static_cast<std::uint32_t>(p.y));
    }
    return out;
}

ProfileReading ReadProfile(std::span<const std::uint8_t> bytes) {
    // 184 + 20 * 8 = 344, so the two slot tables end exactly at the file size.
    static_assert(kPointsOffset + kProfileSlots * 8 == kProfileFileSize);
    ProfileReading reading;
    reading.run.screenCx = GetInt(bytes, 12);
    reading.run.screenCy = GetInt(bytes, 16);
    reading.run.pointCount = GetInt(bytes, 20);
    GetSlots(bytes, kTargetsOffset, reading.run.targets);
    GetSlots(bytes, kPointsOffset, reading.run.boardPoints);

    if (bytes.empty()) {
        reading.reason = "empty file";
        return reading;
    }
    if (bytes.size() < kHeaderSize) {
        reading.reason = "shorter than its header";
        return reading;
    }
    // GetInt returns a signed value, so it is cast before it is compared with the unsigned mark
    // bits.
    if (static_cast<std::uint32_t>(GetInt(bytes, 0)) != kProfileMarkBits || GetInt(bytes, 4) != 1 ||
        GetInt(bytes, 8) != 6) {
        reading.reason = "wrong header";
        return reading;
    }
    if (bytes.size() < kProfileFileSize) {
        // For example, a 200-byte file with a good header gives "too short: 200 of 344 bytes".
        reading.reason = "too short: " + std::to_string(bytes.size()) + " of 344 bytes";
        return reading;
    }
    reading.valid = true;
    return reading;
}

}  // namespace qx::calibration
