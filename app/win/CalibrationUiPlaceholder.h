// The calibration run's screen and profile dialogs over the hidden
// placeholder calibration window: the screen is shown top-most over the
// whole screen (white) for a run and hidden after the last target; the
// profile dialogs end with Cancel. Kept apart from the main window so that
// the real calibration screen and dialogs take its place in one step.
#pragma once

#include <windows.h>

#include <atomic>

#include "app/win/CalibrationWindow.h"
#include "calibration/CalibrationUi.h"

namespace qx::app::win {

class CPlaceholderCalibrationScreen final : public calibration::ICalibrationScreen {
public:
    explicit CPlaceholderCalibrationScreen(const CCalibrationWindow& window) : m_window(window) {}
    void ShowForRun(const calibration::CalibPoints& targets, int count) override;
    void RestoreCursor() override;
    void Hide() override;
    int CurrentTarget() const override { return m_currentTarget; }
    // From the reader thread: only asynchronous window calls.
    int AdvanceTarget() override;

private:
    const CCalibrationWindow& m_window;
    std::atomic<int> m_currentTarget{0};
    std::atomic<int> m_targetCount{0};
};

class CPlaceholderProfileDialogs final : public calibration::IProfileDialogs {
public:
    std::optional<std::u16string> AskProfileName(std::u16string_view) override { return std::nullopt; }
    std::optional<std::u16string> SelectProfile(std::u16string_view, std::u16string_view, int, int) override {
        return std::nullopt;
    }
};

}  // namespace qx::app::win
