/*
 * Builds the board commands of a calibration run, lays out the nine screen targets, derives the
 * whiteboard extent from measured points and reads integer settings. Start and finish commands
 * share `PointsCommand`, which fills a blank command from `device::MakeCommand` and differs
 * between them only in the code byte. Nothing here keeps state between calls.
 */
#include "calibration/CalibrationCommands.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qx::calibration {

namespace {

constexpr std::uint8_t kScreenMark = 0x28;
constexpr std::size_t kFirstPointByte = 7;
// The constant the measured extent is scaled by: twice the default margin.
constexpr double kOuterTargetsInset = 100.0;

// Stores the low 16 bits of `value`, high byte first: 1024 gives 0x04 then 0x00, and 70000
// (0x11170) gives 0x11 then 0x70, because the higher bits are dropped.
void Put16(CalibCommand& c, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    c[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    c[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Point k takes bytes 7 + 4k to 10 + 4k, so slot 8 ends at byte 42. Any `count` other than 9
// leaves the header alone, with every point byte still 0.
CalibCommand PointsCommand(std::uint8_t code, int screenCx, int screenCy, int count, const CalibPoints& points) {
    CalibCommand c = device::MakeCommand(code);
    c[2] = kScreenMark;
    Put16(c, 3, screenCx);
    Put16(c, 5, screenCy);
    if (count != kCalibPointCount) return c;
    for (std::size_t k = 0; k < kCalibPointCount; ++k) {
        Put16(c, kFirstPointByte + 4 * k, points[k].x);
        Put16(c, kFirstPointByte + 4 * k + 2, points[k].y);
    }
    return c;
}

// Raw 3000 on a 1024-pixel screen gives trunc(3000 * 1024 / 924) = 3324. A NaN fails both
// comparisons and so gives none, like an out-of-range value.
std::optional<std::int32_t> Scaled(double raw, int screen) {
    const double value = std::trunc(raw * screen / (screen - kOuterTargetsInset));
    if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

CalibCommand StartCommand(int screenCx, int screenCy, int count, const CalibPoints& targets) {
    return PointsCommand(kStartCode, screenCx, screenCy, count, targets);
}

CalibCommand FinishCommand(int screenCx, int screenCy, int count, const CalibPoints& boardPoints) {
    return PointsCommand(kFinishCode, screenCx, screenCy, count, boardPoints);
}

CalibCommand CancelCommand() { return device::MakeCommand(kCancelCode); }

CalibPoints ComputeTargets(int screenCx, int screenCy, int margin) {
    // Slot c * 3 + r is column c, row r, so columns fill first: slot 4 is the centre and slot 6 is
    // the top right.
    const int columns[3] = {margin, screenCx / 2, screenCx - margin};
    const int rows[3] = {margin, screenCy / 2, screenCy - margin};
    CalibPoints targets{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r) targets[c * 3 + r] = {columns[c], rows[r]};
    return targets;
}

std::optional<WhiteboardSize> ComputeWhiteboardSize(const CalibPoints& p, int screenCx, int screenCy) {
    // Scaled divides by `screen - 100`, so a screen of 100 pixels or less is refused here before
    // that division could be zero or negative.
    if (screenCx <= kOuterTargetsInset || screenCy <= kOuterTargetsInset) return std::nullopt;
    // In 64 bits: the differences of two 32-bit coordinates do not fit 32.
    auto dx = [&](std::size_t right, std::size_t left) {
        return static_cast<std::int64_t>(p[right].x) - p[left].x;
    };
    // Pairs 6-0, 7-1 and 8-2 are the right column minus the left column in each row. `fabs` keeps
    // the width positive when the board's x runs the other way.
    const double rawWidth = std::fabs(static_cast<double>(dx(6, 0) + dx(7, 1) + dx(8, 2)) / 3.0);
    // Slots 3 and 5 are the middle column's top and bottom, so the height comes from one column
    // only.
    const double rawHeight = std::fabs(static_cast<double>(static_cast<std::int64_t>(p[5].y) - p[3].y));
    const auto width = Scaled(rawWidth, screenCx);
    const auto height = Scaled(rawHeight, screenCy);
    if (!width || !height) return std::nullopt;
    return WhiteboardSize{*width, *height};
}

// Blanks are the space and the characters \t to \r. The running value is capped at 2^31, so it
// cannot overflow. "-2147483648" negates the cap to the 32-bit minimum, while "+2147483648" is
// clamped to 2147483647.
int ParseSettingInt(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(value);
}

}  // namespace qx::calibration
