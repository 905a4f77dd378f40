// Stand-in for the full-screen calibration window until the calibration
// screen is built: a hidden, empty pop-up window owned by the main window,
// so that the main window's start-up and shutdown already treat it as they
// will treat the real one.
#pragma once

#include <windows.h>

namespace qx::app::win {

class CCalibrationWindow {
public:
    CCalibrationWindow() = default;
    ~CCalibrationWindow();
    CCalibrationWindow(const CCalibrationWindow&) = delete;
    CCalibrationWindow& operator=(const CCalibrationWindow&) = delete;

    // Creates the window hidden, owned by `owner`. UI thread.
    bool Create(HWND owner);

    HWND m_hWnd = nullptr;
    // Set while a saved profile is being applied to the board.
    bool m_applyingProfile = false;
};

}  // namespace qx::app::win
