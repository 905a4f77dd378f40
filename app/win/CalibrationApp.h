// The driver's application object: one copy at a time (a named mutex), the
// common controls, GDI+ for the calibration screen, and the hidden main
// window run modally. When that window ends, the process ends. Windows only.
#pragma once

#include <windows.h>

#include "framework/win/App.h"

namespace qx::app::win {

class CCalibrationApp : public fw::CWinApp {
public:
    // Returns FALSE in every case: the work is done when the main window's
    // modal loop ends, and the process then exits.
    BOOL InitInstance() override;

private:
    // Held for the life of the process; a second copy finds it and leaves.
    HANDLE m_hMutex = nullptr;
};

}  // namespace qx::app::win
