/*
 * Connects the pen-report readers and the UI thread to the hotkey free functions of the same
 * names. Each method gathers the board, screen and shared state that function needs, and takes
 * m_hotkeyLock or m_samplesLock around the shared layout, position table or sample buffer. Before
 * a frame is collected or tracked, FollowBoardFamily makes sure the position table holds the
 * connected board family's positions. A hotkey chosen on release, or on a forced release, is fired
 * after the lock is let go, through CHotkeyActions.
 */
#include "hotkeys/HotkeyTracker.h"

#include <memory>

#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {

CHotkeyTracker::CHotkeyTracker(const HotkeyTrackerServices& services)
    : m_services(services), m_actions(services.input, services.clock) {}


// The file is read before the lock is taken, so the lock covers only the copy. The reader is
// released when this returns.
void CHotkeyTracker::LoadHotkeyLayout(const std::u16string& iniPath, const std::optional<std::u16string>& buttonSize) {
    const std::unique_ptr<IIniReader> ini = m_services.iniFiles.Open(iniPath);
    const CHotkeyLayout layout = hotkeys::LoadHotkeyLayout(*ini, buttonSize);
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyLayout = layout;
}

bool CHotkeyTracker::LoadHotkeyProfile() {
    // The family is recorded before the load, so a failed load is remembered too and
    // FollowBoardFamily does not retry it on every frame. The raw family is passed on, and its
    // file name maps 0 and any other value the same way.
    const int family = m_services.board.HotkeyBoard().deviceFamily;
    m_nHotkeyProfileFamily = family == 0 ? 0 : 1;
    const auto profile = hotkeys::LoadHotkeyProfile(m_services.files, family);
    if (!profile) return false;
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyLayout = profile->layout;
    m_hotkeyPoints = profile->points;
    return true;
}

// The table is loaded at start-up, before any board is known, for the ZN
// family; a YL board's own positions would otherwise never be read back.
void CHotkeyTracker::FollowBoardFamily() {
    const int family = m_services.board.HotkeyBoard().deviceFamily == 0 ? 0 : 1;
    if (m_nHotkeyProfileFamily == family) return;
    // If the load fails, the other family's positions are cleared so that hits are not tested
    // against them. The layout stays as it was.
    if (LoadHotkeyProfile()) return;
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyPoints = {};
}

void CHotkeyTracker::KeepLayoutInHotkeyProfile() {
    const int family = m_services.board.HotkeyBoard().deviceFamily == 0 ? 0 : 1;
    // The file is read and written outside the lock. Only its layout is replaced, and the save's
    // result is not reported.
    auto profile = hotkeys::LoadHotkeyProfile(m_services.files, family);
    if (!profile) return;
    {
        std::lock_guard guard(m_hotkeyLock);
        profile->layout = m_hotkeyLayout;
    }
    hotkeys::SaveHotkeyProfile(m_services.files, family, *profile);
}

bool CHotkeyTracker::SaveHotkeyProfile() {
    HotkeyProfile profile;
    {
        std::lock_guard guard(m_hotkeyLock);
        // Layout and table are copied as one pair under the lock. The disk write then runs without
        // holding it, so readers are not blocked by it.
        profile = {m_hotkeyLayout, m_hotkeyPoints};
    }
    return hotkeys::SaveHotkeyProfile(m_services.files, m_services.board.HotkeyBoard().deviceFamily, profile);
}

bool CHotkeyTracker::IsCapturing() { return m_services.library.IsCalibrationingHotkey(); }

CollectOutcome CHotkeyTracker::CollectFrame(const device::PenFrame& frame) {
    FollowBoardFamily();
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    // The context holds references to the tracker's lock, layout, table and capture counter, so
    // the collector reads and updates them itself.
    const CaptureContext context{m_services.board.HotkeyBoard(),
                                          screen.cx,
                                          screen.cy,
                                          m_services.library,
                                          m_services.files,
                                          m_hotkeyLock,
                                          m_hotkeyLayout,
                                          m_hotkeyPoints,
                                          m_nHotkeyCalibIndex};
    // A kScreenPoint outcome is the measured point of the calibration
    // screen's current target; CollectCalibrationSample hands it on.
    std::lock_guard guard(m_samplesLock);
    // Both readers may feed the one sample buffer, and m_samplesLock lets only one at a time in.
    return hotkeys::CollectCalibrationSample(m_samples, frame, context);
}

void CHotkeyTracker::CollectCalibrationSample(const device::PenFrame& frame) {
    const CollectOutcome outcome = CollectFrame(frame);
    if (outcome.result != CollectResult::kScreenPoint) return;
    // The sink pointer is read atomically; with no sink the point is dropped.
    if (IScreenPointSink* sink = m_screenPoints.load()) sink->OnScreenPoint(outcome.point);
}

CollectOutcome CHotkeyTracker::CollectCalibrationSample(std::span<const std::uint8_t> report) {
    return CollectFrame(DecodeForBoard(report, m_services.board.HotkeyBoard()));
}

// This takes m_hotkeyLock itself, so callers must call it before they lock: std::mutex is not
// recursive.
HitContext CHotkeyTracker::HotkeyHitContext() {
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    HitContext context;
    context.board = m_services.board.HotkeyBoard();
    context.screenCx = screen.cx;
    context.screenCy = screen.cy;
    context.whiteboardWidth = m_nWhiteboardWidth;
    context.whiteboardHeight = m_nWhiteboardHeight;
    std::lock_guard guard(m_hotkeyLock);
    context.buttonSize = m_hotkeyLayout.Size;
    return context;
}

int CHotkeyTracker::HitTestHotkey(std::int32_t px, std::int32_t py) {
    const HitContext context = HotkeyHitContext();
    std::lock_guard guard(m_hotkeyLock);
    return hotkeys::HitTestHotkey(m_hotkeyPoints, context, px, py);
}

void CHotkeyTracker::TrackHotkeyContact(std::int32_t x, std::int32_t y, bool released) {
    FollowBoardFamily();
    const HitContext context = HotkeyHitContext();
    int fire = -1;
    {
        std::lock_guard guard(m_hotkeyLock);
        // The last point is stored under the same lock as the table, for ReleasePendingHotkey.
        m_lastPenPoint = {x, y};
        fire = hotkeys::TrackHotkeyContact(m_nPendingHotkey, released, x, y, m_hotkeyPoints, context);
    }
    // The action runs after the lock is released.
    if (fire >= 0) FireHotkey(fire);
}

// The lift report never came (the reads kept failing): the pen counts as
// lifted where it was last seen, so a pressed hotkey fires only when the pen
// was still over it, as a real lift there would have.
void CHotkeyTracker::ReleasePendingHotkey() {
    // The pending hotkey is read and cleared in one step. Idle (-2) and a contact that began off
    // every hotkey (-1) are both below 0, so neither fires.
    const int pending = m_nPendingHotkey.exchange(kNoContact);
    if (pending < 0) return;
    const HitContext context = HotkeyHitContext();
    int under = -1;
    {
        std::lock_guard guard(m_hotkeyLock);
        under = hotkeys::HitTestHotkey(m_hotkeyPoints, context, m_lastPenPoint.x, m_lastPenPoint.y);
    }
    // For example, if hotkey 3 was pressed and the last point hit-tests to 3, it fires; if it
    // hit-tests to -1, nothing happens.
    if (under == pending) FireHotkey(pending);
}

void CHotkeyTracker::FireHotkey(int index) { m_actions.FireHotkey(index, m_services.enabled, m_strAutomationExe); }

std::intptr_t CHotkeyTracker::OnGestureAction(std::uintptr_t wParam) {
    return hotkeys::OnGestureAction(wParam, m_gesture, m_services.input, m_services.ui);
}

// ---- The readers' contact sink ----

void CHotkeyTracker::TrackHotkeyContact(const device::PenFrame& frame) {
    // A frame with no contacts is ignored, and only the first contact is tracked.
    if (frame.count < 1) return;
    TrackHotkeyContact(frame.contacts[0].x, frame.contacts[0].y, frame.bLifted);
}

CHotkeyLayout CHotkeyTracker::Layout() {
    std::lock_guard guard(m_hotkeyLock);
    return m_hotkeyLayout;
}

void CHotkeyTracker::SetLayout(const CHotkeyLayout& layout) {
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyLayout = layout;
}

}  // namespace qx::hotkeys
