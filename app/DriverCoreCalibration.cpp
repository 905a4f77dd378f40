// The record's calibration glue: the run's commands go through the board
// link, its settings through the hotkey library, its hand-overs to the main
// window as private messages, and the sample collector's measured points
// reach it from the reader thread.
#include "app/DriverCore.h"
#include "app/DriverMessages.h"

namespace qx::app {

void CDriverCore::ResetCalibrationState() {
    hotkeys::GestureState& gesture = m_hotkeys.m_gesture;
    gesture.mode = 1;
    gesture.step = 1;
    gesture.counter1 = 0;
    gesture.counter2 = 0;
    LoadWhiteboardSize();
}

void CDriverCore::LoadWhiteboardSize() { m_calibration.LoadWhiteboardSize(m_link.m_nDeviceFamily); }

bool CDriverCore::CCalibrationGlue::IsCommandInterfaceOpen() { return m_core.m_link.m_hidDevice.IsUsable(); }

bool CDriverCore::CCalibrationGlue::WriteCommand(const calibration::CalibCommand& command) {
    return m_core.m_link.WriteCommand(command) == device::HIDS_OK;
}

bool CDriverCore::CCalibrationGlue::SendModeCommand() { return m_core.m_link.SendModeCommand() != 0; }

void CDriverCore::CCalibrationGlue::SetCalibrationScreen(int screenCx, int screenCy) {
    m_core.m_link.m_calibScreenCx = screenCx;
    m_core.m_link.m_calibScreenCy = screenCy;
}

std::optional<std::u16string> CDriverCore::CCalibrationGlue::Query(std::u16string_view name,
                                                                   std::u16string_view section, int selector) {
    return m_core.m_services.hotkeyLibrary.QueryRegKey(name, section, selector, IHotkeyLibrary::kSettingRoom);
}

void CDriverCore::CCalibrationGlue::Write(std::u16string_view name, std::u16string_view text,
                                          std::u16string_view section) {
    m_core.m_services.hotkeyLibrary.WriteRegKey(name, text, section);
}

void CDriverCore::CCalibrationGlue::PostEndCalibration() { m_core.m_services.ui.Post(WM_END_CALIBRATION, 0, 0); }

bool CDriverCore::CCalibrationGlue::PostCalibrationDone() {
    return m_core.m_services.ui.Post(WM_CALIBRATION_DONE, 0, 0);
}

void CDriverCore::CCalibrationGlue::ShowBalloon(std::u16string_view text) { m_core.ShowTrayBalloon(text); }

void CDriverCore::CCalibrationGlue::OnScreenPoint(hotkeys::CHotkeyPoint point) {
    m_core.m_calibration.StoreScreenPoint({point.x, point.y});
}

}  // namespace qx::app
