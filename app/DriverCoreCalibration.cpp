// The record's calibration glue: the run's commands go through the board
// link, its settings through the hotkey library, its hand-overs to the main
// window as private messages, and the sample collector's measured points
// reach it from the reader thread.
#include "app/DriverCore.h"
#include "app/DriverMessages.h"

#include <string>
#include <utility>

#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"

namespace qx::app {

// Puts the hotkey gesture back to mode 1 and step 1 with both counters cleared, then reloads the
// whiteboard size for the board family the link currently reports.
void CDriverCore::ResetCalibrationState() {
    hotkeys::GestureState& gesture = m_hotkeys.m_gesture;
    gesture.mode = 1;
    gesture.step = 1;
    gesture.counter1 = 0;
    gesture.counter2 = 0;
    LoadWhiteboardSize();
}

namespace {

// std::to_string yields only ASCII digits and a possible minus sign, so widening each char to
// char16_t is exact: 1920 becomes u"1920".
std::u16string Decimal(int value) {
    const std::string narrow = std::to_string(value);
    return {narrow.begin(), narrow.end()};
}

// `text` with each %1, %2, %3 replaced by the value given for it.
std::u16string Fill(std::u16string text, std::initializer_list<std::u16string> values) {
    // Builds into a separate string, so a substituted value that itself contains "%1" is never
    // scanned again.
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 up to %N, for N values, is replaced; "%0", "%4" with three values, or a trailing
        // "%" are copied unchanged. With {u"1920", u"1080"}, u"%1 x %2" becomes u"1920 x 1080".
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' &&
            static_cast<std::size_t>(text[i + 1] - u'1') < values.size()) {
            out += *(values.begin() + (text[i + 1] - u'1'));
            // Skips the digit that was just consumed.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::u16string NameOfProfile(std::u16string_view path) {
    // Takes the last component after either separator, so u"D:\\Rooms\\Lab.pif" gives u"Lab".
    const auto slash = path.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // The suffix check is case-sensitive and needs a longer name: u"Lab.PIF" and a bare u".pif"
    // stay as they are.
    if (name.size() > 4 && name.substr(name.size() - 4) == u".pif") name.remove_suffix(4);
    return std::u16string(name);
}

}  // namespace

void CDriverCore::OnDisplayChange(int screenCx, int screenCy) {
    calibration::CCalibrationRun& run = m_calibration;
    // Zero or negative sizes are ignored, and so is any size change while a calibration run is not
    // idle, so no offer appears during a run.
    if (screenCx <= 0 || screenCy <= 0 || run.State() != calibration::RunState::kIdle) return;
    if (screenCx == run.m_calibScreenCx && screenCy == run.m_calibScreenCy) {
        // Back at the calibrated size: an offer for another size is void.
        m_displayOffer = DisplayOffer::kNone;
        return;
    }
    const auto profile = run.FindProfileFor(screenCx, screenCy);
    // The offer text takes %1 width, %2 height and %3 the profile name, which is empty when there
    // is no profile.
    const lang::LanguageText& text = profile ? lang::texts::kDisplayProfileOffer : lang::texts::kDisplayCalibrate;
    ShowTrayBalloon(Fill(lang::GetLanguageString(text.key, text.defaultText, text.section),
                         {Decimal(screenCx), Decimal(screenCy), profile ? NameOfProfile(*profile) : u""}));
    // The offer remembers the size it announced, so a later click applies the profile for that
    // size even if the display has changed again since.
    m_displayOffer = profile ? DisplayOffer::kApplyProfile : DisplayOffer::kCalibrate;
    m_offeredProfile = profile.value_or(u"");
    m_offerScreenCx = screenCx;
    m_offerScreenCy = screenCy;
}

void CDriverCore::OnTrayBalloonClicked() {
    // The offer is cleared before any test, so it is used up even when the board is absent, and a
    // second click does nothing.
    const DisplayOffer offer = std::exchange(m_displayOffer, DisplayOffer::kNone);
    // Both need the board, as the menu's commands do.
    if (offer == DisplayOffer::kNone || !m_services.window.IsCalibrationButtonEnabled()) return;
    if (offer == DisplayOffer::kApplyProfile)
        m_calibration.ApplyProfileFor(m_offeredProfile, m_offerScreenCx, m_offerScreenCy);
    else
        OnNewCalibration();
}

void CDriverCore::LoadWhiteboardSize() { m_calibration.LoadWhiteboardSize(m_link.m_nDeviceFamily); }

bool CDriverCore::CCalibrationGlue::IsCommandInterfaceOpen() { return m_core.m_link.m_hidDevice.IsUsable(); }

bool CDriverCore::CCalibrationGlue::WriteCommand(const calibration::CalibCommand& command) {
    // Only HIDS_OK counts as success; every other status is reported as a failure.
    return m_core.m_link.WriteCommand(command) == device::HIDS_OK;
}

// Any nonzero result from the link counts as success.
bool CDriverCore::CCalibrationGlue::SendModeCommand() { return m_core.m_link.SendModeCommand() != 0; }

void CDriverCore::CCalibrationGlue::SetCalibrationScreen(int screenCx, int screenCy) {
    // The link keeps its own copy of the calibrated screen size, separate from the run's.
    m_core.m_link.m_calibScreenCx = screenCx;
    m_core.m_link.m_calibScreenCy = screenCy;
}

std::optional<std::u16string> CDriverCore::CCalibrationGlue::Query(std::u16string_view name,
                                                                   std::u16string_view section, int selector) {
    // Every calibration read goes to the setting room; the run supplies the selector.
    return m_core.m_services.hotkeyLibrary.QueryRegKey(name, section, selector, IHotkeyLibrary::kSettingRoom);
}

void CDriverCore::CCalibrationGlue::Write(std::u16string_view name, std::u16string_view text,
                                          std::u16string_view section) {
    m_core.m_services.hotkeyLibrary.WriteRegKey(name, text, section);
}

void CDriverCore::CCalibrationGlue::PostEndCalibration() { m_core.m_services.ui.Post(WM_END_CALIBRATION, 0, 0); }

bool CDriverCore::CCalibrationGlue::PostCalibrationDone() {
    // Returns whether posting succeeded, so the run can see that the hand-over failed.
    return m_core.m_services.ui.Post(WM_CALIBRATION_DONE, 0, 0);
}

void CDriverCore::CCalibrationGlue::ShowBalloon(std::u16string_view text) { m_core.ShowTrayBalloon(text); }

void CDriverCore::CCalibrationGlue::OnScreenPoint(hotkeys::CHotkeyPoint point) {
    // Hands the measured point straight to the run, which stores it.
    m_core.m_calibration.StoreScreenPoint({point.x, point.y});
}

}  // namespace qx::app
