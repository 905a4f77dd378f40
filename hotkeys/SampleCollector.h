// The pen-sample collector shared by both calibrations: it takes the raw
// position of every report of a contact and, when the pen lifts, gives one
// averaged point. In hotkey-capture mode that point becomes the position of
// the next hotkey; in screen calibration it is the measured point of the
// current target, which the calibration run stores.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "device/PenReport.h"
#include "hotkeys/HotkeyHitTest.h"
#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"

namespace qx::hotkeys {

// Contacts of fewer reports are taken for accidental touches.
inline constexpr std::size_t kMinContactReports = 20;
// The average uses the ten samples before the last two (the pen wobbles as
// it lifts).
inline constexpr std::size_t kAveragedSamples = 10;
inline constexpr std::size_t kSkippedLastSamples = 2;
// What CalibrationHotkeyIndex is told when every hotkey is captured.
inline constexpr int kCaptureDoneIndex = 22;

// The raw position a decoded report gives the collector, or nullopt when the
// report is to be ignored (shorter than 7 bytes, a ZN report with a second
// contact, in hotkey mode a multi-contact report without the contact's own
// position). `hotkeyMode` takes the precise positions of the newer ZN
// reports.
std::optional<CHotkeyPoint> SamplePosition(const device::PenFrame& frame, bool hotkeyMode);

// The report decoded as the board's pen decoder reads it.
device::PenFrame DecodeForBoard(std::span<const std::uint8_t> report, const BoardContext& board);

// The samples of the current contact. Keeps the count and the last twelve
// positions only, so a pen held down for hours costs nothing. One reader
// thread at a time.
class CSampleBuffer {
public:
    void Add(CHotkeyPoint p);
    std::size_t Count() const { return m_count; }
    // The average of samples n-12 .. n-3, truncating toward zero; needs at
    // least 12 samples.
    CHotkeyPoint Average() const;
    void Clear() { m_count = 0; }

private:
    static constexpr std::size_t kKept = kAveragedSamples + kSkippedLastSamples;
    std::array<CHotkeyPoint, kKept> m_last{};
    std::size_t m_count = 0;
};

// Where a captured hotkey goes, and what the capture asks of the system.
// `lock` guards `layout` and `points` against the UI thread.
struct CaptureContext {
    BoardContext board;
    int screenCx = 0;  // the primary screen now
    int screenCy = 0;
    IHotkeyCaptureLibrary& library;
    IProfileFiles& files;
    std::mutex& lock;
    CHotkeyLayout& layout;
    HotkeyPoints& points;
    std::atomic<int>& calibIndex;  // hotkeys captured so far
};

enum class CollectResult {
    kIgnored,          // not a usable report
    kSampled,          // one more sample of a contact that goes on
    kDropped,          // a contact of fewer than 20 reports ended
    kHotkeyCaptured,   // hotkey `index` was stored
    kCaptureComplete,  // the last hotkey `index` was stored, the profile `saved` or not
    kTableFull,        // a capture past the 50 entries: nothing stored
    kScreenPoint,      // screen calibration: `point` is the raw average to store
};

struct CollectOutcome {
    CollectResult result = CollectResult::kIgnored;
    CHotkeyPoint point;
    int index = -1;
    bool saved = false;
};

// One report for the collector. Hotkey mode is asked of the library once per
// call. In hotkey mode a finished contact becomes the next hotkey's
// position (in screen pixels in the screen-pixel plane); the layout is
// refreshed from the library; the 10th (YL) or 20th (ZN) hotkey completes
// the capture and saves the profile file. Any reader thread, one at a time.
CollectOutcome CollectCalibrationSample(CSampleBuffer& samples, const device::PenFrame& frame,
                                        const CaptureContext& context);
// The same for a report as read (decoded for context.board first).
CollectOutcome CollectCalibrationSample(CSampleBuffer& samples, std::span<const std::uint8_t> report,
                                        const CaptureContext& context);

}  // namespace qx::hotkeys
