// The calibration screen (template 129): a modeless pop-up owned by the main
// window, shown top-most over the whole screen during a calibration run. It
// draws the targets the run gives it as crosses in circles on white, the one
// waiting for the pen in red, the others light grey, with the instruction
// text above; it plays the target sound for every point taken and hides
// itself after the last one. A target whose touch the run did not accept is
// shown again on its own, with a red line of text above the instruction.
// Escape cancels the run. It measures nothing:
// the run and the sample collector tell it what to show. Windows only;
// GDI+ must be started before it paints.
#pragma once

#include <windows.h>

#include <atomic>
#include <span>
#include <string>

#include "calibration/CalibrationUi.h"
#include "framework/win/Dialog.h"

namespace qx::calibration::win {

class CCalibrationDialog : public fw::CDialogImpl<CCalibrationDialog>, public ICalibrationScreen {
public:
    // `cancelMessage` is posted (0, 0) to the owner when Escape cancels the
    // run: the main window's WM_END_CALIBRATION.
    explicit CCalibrationDialog(UINT cancelMessage);
    ~CCalibrationDialog() override;

    static std::span<const fw::MessageEntry<CCalibrationDialog>> MessageTable();

    // Creates the screen hidden, owned by `owner`. FALSE when it could not be
    // created. UI thread.
    BOOL Create(fw::CWnd* owner);

    // ICalibrationScreen
    void ShowForRun(const CalibPoints& targets, int count) override;
    void ShowTargetAgain(int slot, std::u16string_view message) override;
    void RestoreCursor() override;
    void Hide() override;
    int CurrentTarget() const override { return m_currentTarget.load(); }
    int AdvanceTarget() override;

    // Enter and Escape reach the screen as the window's own keys, whether or
    // not it holds the keyboard focus (it has no controls to hold it).
    BOOL PreTranslateMessage(MSG* msg) override;

    // Draws the targets and the instruction text into `dc` over `client`
    // (whose background the caller has filled). UI thread.
    void DrawCalibrationScene(HDC dc, const RECT& client);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter does nothing
    void OnCancel() override;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBackground(WPARAM, LPARAM);
    void OnOkCommand(UINT) {}

    UINT m_cancelMessage;
    CalibPoints m_targets{};                // written and drawn on the UI thread
    std::atomic<int> m_targetCount{0};      // set on the UI thread; read by the reader
    std::atomic<int> m_currentTarget{0};    // moved by the reader; drawn on the UI thread
    bool m_bCursorHidden = false;           // UI thread
    // One target shown again: the next point ends it. Set on the UI thread,
    // taken by the reader.
    std::atomic<bool> m_repeating{false};
    std::wstring m_message;                 // the line above the instruction; UI thread
};

}  // namespace qx::calibration::win
