// GDI+ started by the first screen that draws with it rather than at
// start-up: the driver spends its day in the tray and may never show the
// calibration screen, so neither gdiplus.dll (bound on first call) nor what
// it pulls in is loaded until then. UI thread only.
#pragma once

namespace qx::calibration::win {

// Starts GDI+ on the first call (version 1, no debug callback, background
// thread and external codecs not suppressed); true while it runs. A start
// that failed is tried again on the next call.
bool StartGdiplusOnDemand();

// Shuts GDI+ down when StartGdiplusOnDemand started it; at the end of the
// process, after every GDI+ object is gone.
void ShutdownGdiplusOnDemand();

}  // namespace qx::calibration::win
