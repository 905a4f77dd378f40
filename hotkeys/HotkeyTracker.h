// The hotkey tracker: everything that turns pen frames into hotkey actions,
// and hotkey-position captures into a hotkey profile. It owns the layout,
// the position table, the pending hotkey, the capture's samples and the
// gesture state, and is the board link's pen-contact sink.
//
// Threads: the report readers (or the raw-input library's thread) hand it
// pen reports; the UI thread loads and saves the layout and the profile and
// runs the gesture follow-ups. The layout and the table are shared between
// them under m_hotkeyLock; the samples under m_samplesLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "device/DeviceLink.h"
#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyHitTest.h"
#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"
#include "hotkeys/SampleCollector.h"
#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/UiThread.h"

namespace qx::hotkeys {

// The connected board, as the hotkeys see it. Any thread.
class IBoardContextSource {
public:
    virtual ~IBoardContextSource() = default;
    virtual BoardContext HotkeyBoard() const = 0;
};

// Where the screen calibration's measured points go: each finished touch of
// a screen calibration gives one averaged raw point. The reader thread.
class IScreenPointSink {
public:
    virtual ~IScreenPointSink() = default;
    virtual void OnScreenPoint(CHotkeyPoint point) = 0;
};

// Everything the tracker reaches the system through; all must outlive it.
struct HotkeyTrackerServices {
    IHotkeyCaptureLibrary& library;
    IInputActions& input;
    IProfileFiles& files;
    IIniFiles& iniFiles;
    platform::IClock& clock;
    platform::IScreen& screen;
    platform::IUiThread& ui;
    const IBoardContextSource& board;
    // Whether hotkeys are switched on (the "EnableHotkey" setting).
    const std::atomic<bool>& enabled;
};

class CHotkeyTracker final : public device::IPenContactSink {
public:
    explicit CHotkeyTracker(const HotkeyTrackerServices& services);

    // ---- Pen reports (report readers) ----

    bool IsCapturing() override;
    // A screen calibration's measured point goes on to the screen-point sink.
    void CollectCalibrationSample(const device::PenFrame& frame) override;
    void TrackHotkeyContact(const device::PenFrame& frame) override;
    bool IsWaitingForLift() override { return m_nPendingHotkey >= 0; }
    void DropPendingHotkey() override { m_nPendingHotkey = kNoContact; }
    // The data reader gave up waiting for the lift: fires the pending hotkey
    // when the last point seen is still on it, and forgets it.
    void ReleasePendingHotkey() override;

    // One report for the sample collector (hotkey capture or screen
    // calibration). A screen-calibration point comes back as kScreenPoint.
    CollectOutcome CollectFrame(const device::PenFrame& frame);
    // The same for a report as read, decoded for the connected board.
    CollectOutcome CollectCalibrationSample(std::span<const std::uint8_t> report);
    // Press/release tracking of one accepted report's first contact (in the
    // board's plane); fires the hotkey when the pen went down and up on the
    // same button.
    void TrackHotkeyContact(std::int32_t x, std::int32_t y, bool released);
    // The hotkey under (px, py), or -1. Any thread.
    int HitTestHotkey(std::int32_t px, std::int32_t py);
    // Performs hotkey `index`'s action while hotkeys are enabled. Any thread.
    void FireHotkey(int index);

    // Where screen-calibration points go (null: nowhere). Before the
    // readers start.
    void SetScreenPointSink(IScreenPointSink* sink) { m_screenPoints = sink; }

    // ---- UI thread ----

    // The layout file `iniPath` with the "HotkeyButtonSize" override.
    void LoadHotkeyLayout(const std::u16string& iniPath, const std::optional<std::u16string>& buttonSize);
    // The board family's hotkey profile replaces layout and positions when it
    // is valid; true then.
    bool LoadHotkeyProfile();
    // Writes the family's hotkey profile; true when written. Any thread.
    bool SaveHotkeyProfile();
    // Writes the current layout into the family's hotkey profile, keeping
    // its positions; nothing when there is no valid profile.
    void KeepLayoutInHotkeyProfile();
    // A new hotkey-position capture starts at the first hotkey.
    void BeginCapture() { m_nHotkeyCalibIndex = 0; }
    CHotkeyLayout Layout();
    void SetLayout(const CHotkeyLayout& layout);
    // WM_GESTURE_ACTION (336 on-screen keyboard, 331 right button). Returns 1.
    std::intptr_t OnGestureAction(std::uintptr_t wParam);

    // ---- The tracker's members ----

    // The measured picture in raw board units (0: unknown).
    std::atomic<int> m_nWhiteboardWidth{0};
    std::atomic<int> m_nWhiteboardHeight{0};
    // Hotkeys captured so far in the running capture.
    std::atomic<int> m_nHotkeyCalibIndex{0};
    // Written by the UI thread and by the reader that captures hotkeys.
    CHotkeyLayout m_hotkeyLayout{};
    HotkeyPoints m_hotkeyPoints{};
    std::mutex m_hotkeyLock;
    // -2 idle, -1 a contact that began off every hotkey, else its hotkey.
    std::atomic<int> m_nPendingHotkey{kNoContact};
    // Where the tracked pen was last seen (under m_hotkeyLock).
    CHotkeyPoint m_lastPenPoint{};
    // Samples of the current contact during a calibration; both readers may
    // feed the collector.
    CSampleBuffer m_samples;
    std::mutex m_samplesLock;
    // Gesture mode, step, counters and point (UI thread).
    GestureState m_gesture;
    // Easiteach's automation program; empty when not found. Set once at
    // start-up, before the readers run.
    std::u16string m_strAutomationExe;

private:
    HitContext HotkeyHitContext();
    // Loads the connected board's family's hotkey profile when the table
    // holds the other family's positions (or an empty table when it has
    // none).
    void FollowBoardFamily();

    HotkeyTrackerServices m_services;
    CHotkeyActions m_actions;
    // The family (0 ZN, 1 YL) whose profile the table holds; -1 before any.
    std::atomic<int> m_nHotkeyProfileFamily{-1};
    std::atomic<IScreenPointSink*> m_screenPoints{nullptr};
};

}  // namespace qx::hotkeys
