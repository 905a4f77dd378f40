/*
 * Runs the placeholder window through a calibration run. ShowForRun zeroes the target index, then
 * covers the primary screen top-most with the cursor hidden; the index is zeroed even when there
 * is no window. Each AdvanceTarget steps the index, and after the last target it zeroes it again
 * and hides the window.
 */
#include "app/win/CalibrationUiPlaceholder.h"

namespace qx::app::win {

void CPlaceholderCalibrationScreen::ShowForRun(const calibration::CalibPoints&, int count) {
    m_targetCount = count;
    m_currentTarget = 0;
    const HWND window = m_window.m_hWnd;
    if (!window) return;
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW);
    ::InvalidateRect(window, nullptr, FALSE);
    ::SetFocus(window);
    ::ShowCursor(FALSE);
}

void CPlaceholderCalibrationScreen::RestoreCursor() { ::ShowCursor(TRUE); }

void CPlaceholderCalibrationScreen::Hide() {
    if (m_window.m_hWnd) ::ShowWindow(m_window.m_hWnd, SW_HIDE);
}

int CPlaceholderCalibrationScreen::AdvanceTarget() {
    const HWND window = m_window.m_hWnd;
    // fetch_add returns the old index, so with count 3 the first two calls report more targets and
    // the third ends the run; with count 0 or 1 the first call ends it.
    if (m_currentTarget.fetch_add(1) + 1 < m_targetCount) {
        if (window) ::InvalidateRect(window, nullptr, FALSE);
        return calibration::kMoreTargets;
    }
    m_currentTarget = 0;
    if (window) ::ShowWindowAsync(window, SW_HIDE);
    return calibration::kLastTargetDone;
}

}  // namespace qx::app::win
