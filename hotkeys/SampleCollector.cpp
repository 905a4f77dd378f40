#include "hotkeys/SampleCollector.h"

#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {

namespace {

constexpr std::size_t kMinReportLength = 7;

// Bytes past the report's length read as 0, as in the readers' zeroed buffer.
struct Bytes {
    std::span<const std::uint8_t> r;
    std::uint8_t operator[](std::size_t i) const { return i < r.size() ? r[i] : 0; }
    std::int32_t U16(std::size_t i) const { return (*this)[i] | ((*this)[i + 1] << 8); }
    CHotkeyPoint At(std::size_t i) const { return {U16(i), U16(i + 2)}; }
};

bool IsPenState(std::uint8_t b) { return b == 7 || b == 4; }

}  // namespace

std::optional<CHotkeyPoint> RawSamplePosition(std::span<const std::uint8_t> report, const BoardContext& board,
                                              bool hotkeyMode) {
    if (report.size() < kMinReportLength) return std::nullopt;
    const Bytes b{report};
    if (board.deviceFamily != 0) return b.At(2);
    if (IsPenState(b[7])) return std::nullopt;
    CHotkeyPoint p = b.At(3);
    if (!hotkeyMode) return p;
    if (IsMultiContactProduct(board.productId)) {
        for (std::size_t i = 0; i < 4; ++i)
            if (b[26 + 9 * i] == b[2]) return b.At(27 + 9 * i);
        return std::nullopt;
    }
    const int v = board.firmwareVersion;
    if (v >= 40) return b.At(14);
    if (v >= 31 && IsPenState(b[33])) return b.At(35);
    return p;
}

bool IsContactEnd(std::span<const std::uint8_t> report, const BoardContext& board) {
    const Bytes b{report};
    if (board.deviceFamily == 0) return b[1] == 4;
    if (board.productId == 0xD214 || board.productId == 0xD215) return b[1] == 0;
    return (b[6] & 0x1F) == 0;
}

void CSampleBuffer::Add(CHotkeyPoint p) {
    m_last[m_count % kKept] = p;
    ++m_count;
}

CHotkeyPoint CSampleBuffer::Average() const {
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    for (std::size_t k = m_count - kKept; k < m_count - kSkippedLastSamples; ++k) {
        sx += m_last[k % kKept].x;
        sy += m_last[k % kKept].y;
    }
    constexpr auto n = static_cast<std::int64_t>(kAveragedSamples);
    return {static_cast<std::int32_t>(sx / n), static_cast<std::int32_t>(sy / n)};
}

CollectOutcome CollectCalibrationSample(CSampleBuffer& samples, std::span<const std::uint8_t> report,
                                        const CaptureContext& context) {
    const bool hotkeyMode = context.library.IsCalibrationingHotkey();
    const auto position = RawSamplePosition(report, context.board, hotkeyMode);
    if (!position) return {};
    samples.Add(*position);
    if (!IsContactEnd(report, context.board)) return {CollectResult::kSampled, {}, -1, false};
    if (samples.Count() < kMinContactReports) {
        samples.Clear();
        return {CollectResult::kDropped, {}, -1, false};
    }
    CHotkeyPoint average = samples.Average();
    samples.Clear();
    if (!hotkeyMode) return {CollectResult::kScreenPoint, average, -1, false};

    if (IsScreenPixelPlane(context.board))
        average = {RawToScreen(average.x, context.screenCx), RawToScreen(average.y, context.screenCy)};
    CHotkeyLayout layout;
    {
        std::lock_guard guard(context.lock);
        layout = context.layout;
    }
    context.library.GetHotkeSizeInfo(layout);
    const int count = context.calibIndex.fetch_add(1) + 1;
    const bool complete = count > HotkeyCountOf(context.board.deviceFamily) - 1;
    if (complete) context.library.CalibrationHotkeyIndex(kCaptureDoneIndex);

    const int index = count - 1;
    HotkeyProfile profile;
    {
        std::lock_guard guard(context.lock);
        context.layout = layout;
        if (index < 0 || index >= kHotkeyPointCount) return {CollectResult::kTableFull, average, index, false};
        context.points[static_cast<std::size_t>(index)] = average;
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
