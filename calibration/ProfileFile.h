// Calibration profile files: one calibration run as it was handed to the
// board, kept so that it can be applied again without touching the targets.
//
// Binary, little-endian, 344 bytes:
//   0  float32  1.004f (bit pattern 0x3F808312), the format mark
//   4  int32    1
//   8  int32    6
//  12  int32    screen width in pixels
//  16  int32    screen height in pixels
//  20  int32    point count (9)
//  24  20 x (int32 x, int32 y)  target centres on the screen
// 184  20 x (int32 x, int32 y)  measured raw board positions
// Slots 0-8 hold the nine points in target order; the rest carry nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx::calibration {

inline constexpr std::size_t kProfileFileSize = 344;
inline constexpr std::size_t kProfileSlots = 20;
inline constexpr std::uint32_t kProfileMarkBits = 0x3F808312u;  // 1.004f

struct CalibPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CalibPoint&, const CalibPoint&) = default;
};
using CalibPoints = std::array<CalibPoint, kProfileSlots>;

// One calibration run.
struct CalibrationRunData {
    std::int32_t screenCx = 0;
    std::int32_t screenCy = 0;
    std::int32_t pointCount = 0;
    CalibPoints targets{};
    CalibPoints boardPoints{};
    friend bool operator==(const CalibrationRunData&, const CalibrationRunData&) = default;
};

// The file's bytes for `run`.
std::vector<std::uint8_t> SerializeProfile(const CalibrationRunData& run);

// What a profile file holds, and whether the driver accepts it. A file is
// accepted when its mark and the two integers are right and it is at least
// 344 bytes long; bytes past the 344th are ignored. A shorter file is
// refused: it would hand the board points that were never measured.
struct ProfileReading {
    bool valid = false;
    std::string reason;  // empty when valid; else a few words why not
    // The fields the file holds; those a short file lacks are zero.
    CalibrationRunData run;
};
ProfileReading ReadProfile(std::span<const std::uint8_t> bytes);

// Whether an accepted profile was made for this screen.
inline bool FitsScreen(const CalibrationRunData& run, int screenCx, int screenCy) {
    return run.screenCx == screenCx && run.screenCy == screenCy;
}

}  // namespace qx::calibration
