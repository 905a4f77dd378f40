/*
 * Turns decoded pen reports into calibration points. Each report's position goes into a
 * twelve-entry ring. When a contact of at least 20 reports ends, its average becomes either a
 * screen-calibration point or the next hotkey's position. In hotkey mode the position is written
 * into the shared table under the caller's lock, and the library is told which hotkey was taken.
 * The last hotkey also triggers the profile save.
 */
#include "hotkeys/SampleCollector.h"

#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {

std::optional<CHotkeyPoint> SamplePosition(const device::PenFrame& frame, bool hotkeyMode) {
    const device::PenSample& s = frame.sample;
    if (!s.bPresent) return std::nullopt;
    // Screen calibration takes the plain position. Hotkey mode needs the report's own hotkey
    // position and ignores reports without one.
    if (!hotkeyMode) return CHotkeyPoint{s.screenX, s.screenY};
    if (!s.bHotkeyPosition) return std::nullopt;
    return CHotkeyPoint{s.hotkeyX, s.hotkeyY};
}

device::PenFrame DecodeForBoard(std::span<const std::uint8_t> report, const BoardContext& board) {
    device::PenDecodeContext context;
    context.deviceFamily = board.deviceFamily;
    context.productId = board.productId;
    context.firmwareVersion = board.firmwareVersion;
    context.bWireless = board.bWireless;
    return device::DecodePenFrame(report.data(), report.size(), context);
}

void CSampleBuffer::Add(CHotkeyPoint p) {
    // This is a ring: the 13th sample (count 12) lands in slot 0 over the first.
    m_last[m_count % kKept] = p;
    ++m_count;
}

CHotkeyPoint CSampleBuffer::Average() const {
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    // With 25 samples, k runs 13..22: the ten before the last two (23 and 24).
    for (std::size_t k = m_count - kKept; k < m_count - kSkippedLastSamples; ++k) {
        sx += m_last[k % kKept].x;
        sy += m_last[k % kKept].y;
    }
    constexpr auto n = static_cast<std::int64_t>(kAveragedSamples);
    // Integer division truncates toward zero.
    return {static_cast<std::int32_t>(sx / n), static_cast<std::int32_t>(sy / n)};
}

CollectOutcome CollectCalibrationSample(CSampleBuffer& samples, std::span<const std::uint8_t> report,
                                        const CaptureContext& context) {
    return CollectCalibrationSample(samples, DecodeForBoard(report, context.board), context);
}

CollectOutcome CollectCalibrationSample(CSampleBuffer& samples, const device::PenFrame& frame,
                                        const CaptureContext& context) {
    const bool hotkeyMode = context.library.IsCalibrationingHotkey();
    const auto position = SamplePosition(frame, hotkeyMode);
    if (!position) return {};
    samples.Add(*position);
    if (!frame.sample.bContactEnd) return {CollectResult::kSampled, {}, -1, false};
    // A short contact is discarded and the buffer cleared for the next one. The 20-report floor
    // also meets Average's need for 12 samples.
    if (samples.Count() < kMinContactReports) {
        samples.Clear();
        return {CollectResult::kDropped, {}, -1, false};
    }
    CHotkeyPoint average = samples.Average();
    samples.Clear();
    // Screen-calibration points stay in raw board units.
    if (!hotkeyMode) return {CollectResult::kScreenPoint, average, -1, false};

    if (IsScreenPixelPlane(context.board))
        average = {RawToScreen(average.x, context.screenCx), RawToScreen(average.y, context.screenCy)};
    CHotkeyLayout layout;
    {
        std::lock_guard guard(context.lock);
        layout = context.layout;
    }
    context.library.GetHotkeSizeInfo(layout);
    // count is the 1-based number of hotkeys captured so far, including this one.
    const int count = context.calibIndex.fetch_add(1) + 1;
    // With HotkeyCountOf giving 20, the 20th capture completes. The library is told 22 before the
    // position is stored.
    const bool complete = count > HotkeyCountOf(context.board.deviceFamily) - 1;
    if (complete) context.library.CalibrationHotkeyIndex(kCaptureDoneIndex);

    const int index = count - 1;
    HotkeyProfile profile;
    {
        std::lock_guard guard(context.lock);
        context.layout = layout;
        // The refreshed layout is kept even when the index falls outside the table.
        if (index < 0 || index >= kHotkeyPointCount) return {CollectResult::kTableFull, average, index, false};
        context.points[static_cast<std::size_t>(index)] = average;
        // The snapshot is taken under the lock, so the save outside it writes a matching layout
        // and table.
        profile = {context.layout, context.points};
    }
    if (!complete) {
        context.library.CalibrationHotkeyIndex(index);
        return {CollectResult::kHotkeyCaptured, average, index, false};
    }
    const bool saved = SaveHotkeyProfile(context.files, context.board.deviceFamily, profile);
    return {CollectResult::kCaptureComplete, average, index, saved};
}

}  // namespace qx::hotkeys
