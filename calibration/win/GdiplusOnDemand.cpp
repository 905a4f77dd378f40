#include "calibration/win/GdiplusOnDemand.h"

#include <windows.h>
// GDI+ needs the COM declarations that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>
#include <gdiplus.h>

namespace qx::calibration::win {
namespace {

// Touched only on the UI thread.
ULONG_PTR g_gdiplusToken = 0;
bool g_bGdiplusStarted = false;

}  // namespace

bool StartGdiplusOnDemand() {
    if (g_bGdiplusStarted) return true;
    const Gdiplus::GdiplusStartupInput input;
    g_bGdiplusStarted = Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    return g_bGdiplusStarted;
}

void ShutdownGdiplusOnDemand() {
    if (!g_bGdiplusStarted) return;
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_bGdiplusStarted = false;
    g_gdiplusToken = 0;
}

}  // namespace qx::calibration::win
