// The record's hotkey operations: the glue between the readers, the
// record's members and the hotkey code in hotkeys/.
#include "app/DriverCore.h"
#include "hotkeys/HotkeyProfile.h"
#include "platform/Paths.h"

namespace qx::app {

namespace {

// Layout files are a few hundred bytes; anything past this is not one.
constexpr std::size_t kMaxIniBytes = 64 * 1024;

}  // namespace

void CDriverCore::SetHotkeyServices(const HotkeyServices& services) {
    m_hotkeyServices = std::make_unique<HotkeyServices>(services);
    m_hotkeyActions = std::make_unique<hotkeys::CHotkeyActions>(services.input, m_services.clock);
    SetContactSink(&m_hotkeyContactSink);
}

hotkeys::BoardContext CDriverCore::HotkeyBoard() const {
    return {m_link.m_nDeviceFamily.load(), m_link.m_productId.load(), m_link.m_bWireless.load(),
            m_link.m_nFirmwareVersion.load()};
}

void CDriverCore::LoadHotkeyLayout() {
    const std::u16string path = platform::InFolder(GetModuleDirectory(), hotkeys::kHotkeyIniFile);
    std::unique_ptr<hotkeys::IIniReader> ini;
    if (m_hotkeyServices && m_hotkeyServices->iniFiles) {
        ini = m_hotkeyServices->iniFiles->Open(path);
    } else {
        ini = std::make_unique<hotkeys::CIniText>(m_services.files.ReadFile(path, kMaxIniBytes).value_or(""));
    }
    const auto buttonSize = m_services.hotkeyLibrary.QueryRegKey(hotkeys::kHotkeyButtonSizeValue,
                                                                 hotkeys::kHotkeySection, 0,
                                                                 IHotkeyLibrary::kSettingRoom);
    const hotkeys::CHotkeyLayout layout = hotkeys::LoadHotkeyLayout(*ini, buttonSize);
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyLayout = layout;
}

bool CDriverCore::LoadHotkeyProfile() {
    if (!m_hotkeyServices) return false;
    const int family = m_link.m_nDeviceFamily;
    m_nHotkeyProfileFamily = family == 0 ? 0 : 1;
    const auto profile = hotkeys::LoadHotkeyProfile(m_hotkeyServices->files, family);
    if (!profile) return false;
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyLayout = profile->layout;
    m_hotkeyPoints = profile->points;
    return true;
}

// The table is loaded at start-up, before any board is known, for the ZN
// family; a YL board's own positions would otherwise never be read back.
void CDriverCore::FollowBoardFamily() {
    const int family = m_link.m_nDeviceFamily == 0 ? 0 : 1;
    if (m_nHotkeyProfileFamily == family || !m_hotkeyServices) return;
    if (LoadHotkeyProfile()) return;
    std::lock_guard guard(m_hotkeyLock);
    m_hotkeyPoints = {};
}

void CDriverCore::KeepLayoutInHotkeyProfile() {
    if (!m_hotkeyServices) return;
    const int family = m_link.m_nDeviceFamily == 0 ? 0 : 1;
    auto profile = hotkeys::LoadHotkeyProfile(m_hotkeyServices->files, family);
    if (!profile) return;
    {
        std::lock_guard guard(m_hotkeyLock);
        profile->layout = m_hotkeyLayout;
    }
    hotkeys::SaveHotkeyProfile(m_hotkeyServices->files, family, *profile);
}

bool CDriverCore::SaveHotkeyProfile() {
    if (!m_hotkeyServices) return false;
    hotkeys::HotkeyProfile profile;
    {
        std::lock_guard guard(m_hotkeyLock);
        profile = {m_hotkeyLayout, m_hotkeyPoints};
    }
    return hotkeys::SaveHotkeyProfile(m_hotkeyServices->files, m_link.m_nDeviceFamily, profile);
}

bool CDriverCore::IsCalibrationingHotkey() {
    return m_hotkeyServices && m_hotkeyServices->library.IsCalibrationingHotkey();
}

hotkeys::CollectOutcome CDriverCore::CollectCalibrationSample(std::span<const std::uint8_t> report) {
    if (!m_hotkeyServices) return {};
    FollowBoardFamily();
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    const hotkeys::CaptureContext context{HotkeyBoard(),
                                          screen.cx,
                                          screen.cy,
                                          m_hotkeyServices->library,
                                          m_hotkeyServices->files,
                                          m_hotkeyLock,
                                          m_hotkeyLayout,
                                          m_hotkeyPoints,
                                          m_nHotkeyCalibIndex};
    // A kScreenPoint outcome is the measured point of the calibration
    // screen's current target; the calibration run takes it from here.
    std::lock_guard guard(m_samplesLock);
    return hotkeys::CollectCalibrationSample(m_samples, report, context);
}

hotkeys::HitContext CDriverCore::HotkeyHitContext() {
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    hotkeys::HitContext context;
    context.board = HotkeyBoard();
    context.screenCx = screen.cx;
    context.screenCy = screen.cy;
    context.whiteboardWidth = m_nWhiteboardWidth;
    context.whiteboardHeight = m_nWhiteboardHeight;
    std::lock_guard guard(m_hotkeyLock);
    context.buttonSize = m_hotkeyLayout.Size;
    return context;
}

int CDriverCore::HitTestHotkey(std::int32_t px, std::int32_t py) {
    const hotkeys::HitContext context = HotkeyHitContext();
    std::lock_guard guard(m_hotkeyLock);
    return hotkeys::HitTestHotkey(m_hotkeyPoints, context, px, py);
}

void CDriverCore::TrackHotkeyContact(std::int32_t x, std::int32_t y, bool released) {
    FollowBoardFamily();
    const hotkeys::HitContext context = HotkeyHitContext();
    int fire = -1;
    {
        std::lock_guard guard(m_hotkeyLock);
        m_lastPenPoint = {x, y};
        fire = hotkeys::TrackHotkeyContact(m_nPendingHotkey, released, x, y, m_hotkeyPoints, context);
    }
    if (fire >= 0) FireHotkey(fire);
}

// The lift report never came (the reads kept failing): the pen counts as
// lifted where it was last seen, so a pressed hotkey fires only when the pen
// was still over it, as a real lift there would have.
void CDriverCore::ReleasePendingHotkey() {
    const int pending = m_nPendingHotkey.exchange(hotkeys::kNoContact);
    if (pending < 0) return;
    const hotkeys::HitContext context = HotkeyHitContext();
    int under = -1;
    {
        std::lock_guard guard(m_hotkeyLock);
        under = hotkeys::HitTestHotkey(m_hotkeyPoints, context, m_lastPenPoint.x, m_lastPenPoint.y);
    }
    if (under == pending) FireHotkey(pending);
}

void CDriverCore::FireHotkey(int index) {
    if (m_hotkeyActions) m_hotkeyActions->FireHotkey(index, m_bEnableHotkey, m_strAutomationExe);
}

std::intptr_t CDriverCore::OnGestureAction(std::uintptr_t wParam) {
    if (!m_hotkeyServices) return 1;
    return hotkeys::OnGestureAction(wParam, m_gesture, m_hotkeyServices->input, m_services.ui);
}

// ---- The readers' contact sink ----

bool CHotkeyContactSink::IsCapturing() { return m_core.IsCalibrationingHotkey(); }

void CHotkeyContactSink::CollectCalibrationSample(const std::uint8_t* report, std::size_t length) {
    if (report) m_core.CollectCalibrationSample({report, length});
}

void CHotkeyContactSink::TrackHotkeyContact(const std::uint8_t* /*report*/, std::size_t /*length*/,
                                            const device::PenContact& contact, bool released) {
    m_core.TrackHotkeyContact(contact.x, contact.y, released);
}

void CHotkeyContactSink::DropPendingHotkey() { m_core.m_nPendingHotkey = hotkeys::kNoContact; }

void CHotkeyContactSink::ReleasePendingHotkey() { m_core.ReleasePendingHotkey(); }

}  // namespace qx::app
