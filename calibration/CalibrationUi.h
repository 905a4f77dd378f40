// What the calibration run asks of the windows: the full-screen calibration
// screen, which only draws what the run gives it, and the two profile
// dialogs. The Windows shell implements both; tests use fakes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calibration/ProfileFile.h"

namespace qx::calibration {

// The values AdvanceTarget returns.
inline constexpr int kMoreTargets = 1;
inline constexpr int kLastTargetDone = 2;

class ICalibrationScreen {
public:
    virtual ~ICalibrationScreen() = default;

    // Shows the screen top-most over the whole screen with `targets` slots
    // 0 .. count-1, target 0 waiting for the pen (drawn red), takes the
    // focus and hides the mouse cursor. UI thread.
    virtual void ShowForRun(const CalibPoints& targets, int count) = 0;
    // Shows the screen again for one target of the run, `slot`, drawn red
    // with `message` as a line above the instruction: a touch whose point
    // the run did not accept. The next AdvanceTarget hides the screen and
    // returns kLastTargetDone; CurrentTarget is `slot` until then. The
    // cursor stays hidden. UI thread, while the run's screen was shown.
    virtual void ShowTargetAgain(int slot, std::u16string_view message) = 0;
    // Shows the mouse cursor again (the end of a run, however it ends).
    // UI thread.
    virtual void RestoreCursor() = 0;
    // Hides the screen when it is shown. UI thread.
    virtual void Hide() = 0;
    // The target that waits for the pen. Any thread.
    virtual int CurrentTarget() const = 0;
    // The current target was measured: moves on to the next one, plays the
    // target sound without waiting for it, and repaints. After the last
    // target the screen hides itself and the current target is 0 again.
    // Returns kMoreTargets or kLastTargetDone. The reader thread that
    // collected the point.
    virtual int AdvanceTarget() = 0;
};

class IProfileDialogs {
public:
    virtual ~IProfileDialogs() = default;

    // The name dialog, modal. nullopt unless it ended with OK; else the
    // name, which ends in ".pif" (empty only when no name was given).
    // UI thread.
    virtual std::optional<std::u16string> AskProfileName(std::u16string_view languageFile) = 0;
    // The profile list of `folder` (ending in a separator), modal, for a
    // screen of `screenCx` x `screenCy`. nullopt unless it ended with OK;
    // else the full path of the chosen profile. UI thread.
    virtual std::optional<std::u16string> SelectProfile(std::u16string_view languageFile, std::u16string_view folder,
                                                        int screenCx, int screenCy) = 0;
};

}  // namespace qx::calibration
