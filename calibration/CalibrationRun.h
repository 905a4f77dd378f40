// The screen-calibration run: tells the board where the nine targets lie,
// lets the calibration screen collect a measured point per target, hands the
// board the measured points, keeps the run as the profile "Default.pif" and
// offers a named copy; applies a stored profile the same way without asking.
// The board computes the mapping itself; the run derives only the
// whiteboard size (the screen's extent in raw board units) for the hotkeys.
//
// A state machine:
//
//   Idle --OnNewCalibration, start written--> Collecting
//   Collecting --ninth point (StoreScreenPoint posts "done")--> Finishing
//   Finishing --a stray point with repeats left (OnCalibrationDone)--> Collecting
//   Collecting, Finishing --Escape, the board leaving (OnCalibrationCancel)--> Idle
//   Finishing --OnCalibrationDone returns, saving included--> Idle
//   Idle --OnOpenProfile--> ApplyingProfile --the dialog and the load end--> Idle
//
// Threads: everything runs on the UI thread except OnAcknowledged (the
// command reader) and StoreScreenPoint (the reader that collected the
// point). The waits for an acknowledgement block the UI thread: up to one
// second after the start command, up to two for finish and cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/CalibrationCommands.h"
#include "calibration/CalibrationFit.h"
#include "calibration/CalibrationUi.h"
#include "calibration/ProfileFile.h"
#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Notices.h"
#include "platform/Screen.h"

namespace qx::calibration {

// The board's command interface as the run uses it. UI thread.
class IBoardCommands {
public:
    virtual ~IBoardCommands() = default;
    // Whether the command interface is open.
    virtual bool IsCommandInterfaceOpen() = 0;
    // Writes one command; true when the board took it.
    virtual bool WriteCommand(const CalibCommand& command) = 0;
    // Writes the working-mode command once (08 DA 01 01), without waiting for
    // an answer; true when it was written.
    virtual bool SendModeCommand() = 0;
    // The screen the board's coordinates now belong to (the pen decoder
    // scales to it).
    virtual void SetCalibrationScreen(int screenCx, int screenCy) = 0;
};

// The settings store (the hotkey library's registry values). UI thread.
class ICalibrationSettings {
public:
    virtual ~ICalibrationSettings() = default;
    // The text of `name` in `section`, read with `selector`; nullopt when
    // there is none.
    virtual std::optional<std::u16string> Query(std::u16string_view name, std::u16string_view section,
                                                int selector) = 0;
    virtual void Write(std::u16string_view name, std::u16string_view text, std::u16string_view section) = 0;
};

// What the run hands to the main window.
class ICalibrationEvents {
public:
    virtual ~ICalibrationEvents() = default;
    // Posts WM_END_CALIBRATION to the main window. Any thread.
    virtual void PostEndCalibration() = 0;
    // Posts WM_CALIBRATION_DONE to the main window; false when it could not
    // be queued. The reader thread that took the last point.
    virtual bool PostCalibrationDone() = 0;
    // A tray balloon. UI thread.
    virtual void ShowBalloon(std::u16string_view text) = 0;
};

// Everything the run reaches the system through; all must outlive it.
struct CalibrationRunServices {
    IBoardCommands& board;
    platform::IClock& clock;
    platform::IScreen& screen;
    ICalibrationScreen& calibrationScreen;
    IProfileDialogs& dialogs;
    platform::INotices& notices;
    ICalibrationEvents& events;
    ICalibrationSettings& settings;
    hotkeys::IProfileFiles& profiles;  // the profile folder and its files
    platform::IFiles& files;           // whether a file exists
    hotkeys::IIniFiles& iniFiles;      // "Calibration.ini"
    // The whiteboard size as the hotkeys read it.
    std::atomic<int>& whiteboardWidth;
    std::atomic<int>& whiteboardHeight;
};

enum class RunState : std::uint8_t { kIdle, kCollecting, kFinishing, kApplyingProfile };

inline constexpr std::u16string_view kDefaultProfileName = u"Default.pif";
inline constexpr std::u16string_view kCalibrationIniFile = u"Calibration.ini";
inline constexpr std::u16string_view kWhiteboardWidthValue = u"WhiteboardWidth";
inline constexpr std::u16string_view kWhiteboardHeightValue = u"WhiteboardHeight";
inline constexpr std::u16string_view kSettingsSection = u"Settings";

// How often one target is shown again for a stray touch before the run
// finishes with the points it accepted.
inline constexpr int kMaxTargetRepeats = 2;

// Attempts and waits.
inline constexpr int kStartWriteAttempts = 5;
inline constexpr int kStartAckSteps = 100;
inline constexpr std::uint32_t kStartAckStepMs = 10;
inline constexpr int kFinishCancelAttempts = 20;
inline constexpr std::uint32_t kFinishCancelPauseMs = 100;

class CCalibrationRun {
public:
    explicit CCalibrationRun(const CalibrationRunServices& services);
    CCalibrationRun(const CCalibrationRun&) = delete;
    CCalibrationRun& operator=(const CCalibrationRun&) = delete;

    // ---- UI thread ----

    // The screen the calibration belongs to and nine points (start-up).
    void SetCalibrationScreen(int screenCx, int screenCy);
    // New Calibration: nine targets for the screen as it is now (margin from
    // "Calibration.ini" in `moduleFolder`), the start command, then the
    // calibration screen with target 0. When the start cannot be written:
    // WM_END_CALIBRATION and the "StartReadThreadFailed" balloon. A run that
    // collects starts over; while a run finishes or a profile is applied it
    // does nothing.
    void OnNewCalibration(std::u16string_view moduleFolder);
    // Writes the start command (up to 5 attempts while the interface is
    // open), then waits up to one second for the acknowledgement, whose
    // outcome does not count. True when a write succeeded.
    bool SendCalibrationStart();
    // WM_END_CALIBRATION: the cursor back, the cancel command up to 20 times
    // until acknowledged, the working mode. Returns 1.
    std::intptr_t OnCalibrationCancel();
    // WM_CALIBRATION_DONE: checks the fit of the run's points first. A
    // stray point (or every point, when they have no usable fit) whose
    // target was shown again less than kMaxTargetRepeats times: the screen
    // shows that target again, the run collects it anew, and 0 is returned.
    // Otherwise a point still stray is replaced by where the accepted points
    // put its target, and the run finishes. A message left over from a run
    // that already ended (cancelled, the board gone) does nothing and
    // returns 0.
    std::intptr_t OnCalibrationDone();
    // The finish command up to 20 times until acknowledged. Acknowledged:
    // the whiteboard size, the working mode, and, unless a profile is being
    // applied, the save step; then the working mode again (not after the
    // save step's early exits). Returns whether the board acknowledged.
    std::intptr_t OnCalibrationFinished();
    // Writes "Default.pif", asks whether to keep a named copy (the question
    // states the fit's accuracy after an interactive run), asks the name
    // and, for an existing file, whether to overwrite it; copies. False at
    // an early exit (no name given, overwrite declined).
    bool SaveCalibrationRun();
    // The whiteboard size of the measured points into the settings.
    void SaveWhiteboardSize();
    // The whiteboard size from the settings into the hotkeys' copies;
    // `deviceFamily` 0 is a ZN board. True when the height was read.
    bool LoadWhiteboardSize(int deviceFamily);
    // Open Profile: the profile list; the chosen profile applied. A failure
    // posts WM_END_CALIBRATION and shows "Calibration failed". Only while no
    // run is on its way.
    void OnOpenProfile();
    // A saved profile made for a screen of `screenCx` x `screenCy`:
    // "Default.pif" when it is one, else the first by name. None when the
    // folder holds none.
    std::optional<std::u16string> FindProfileFor(int screenCx, int screenCy);
    // Applies the profile at `path` for a screen of `screenCx` x `screenCy`,
    // which becomes the calibration's screen, as Open Profile applies the
    // chosen file (a failure posts WM_END_CALIBRATION and shows
    // "Calibration failed"). Only while no run is on its way; true when the
    // board took it.
    bool ApplyProfileFor(std::u16string_view path, int screenCx, int screenCy);
    // Reads a profile; when it is accepted and made for this screen, takes
    // its run and applies it (start, then finish). 0 on any failure, else
    // what OnCalibrationFinished returned.
    std::intptr_t LoadProfile(std::u16string_view path);
    // Writes the current run to `path` so that a failure leaves the previous
    // file as it was. True when written.
    bool WriteProfile(std::u16string_view path);
    // The per-user profile folder, ending in a separator (created when
    // missing); empty when the documents folder is unknown.
    std::u16string GetProfileFolder();

    // ---- Other threads ----

    // The board acknowledged the command whose code is `code`. It counts only
    // for the command the run is waiting for: a late answer to an earlier
    // command (a start acknowledged after its wait, or the usage reply of a
    // board that just connected) must not pass for the finish, or a finish
    // the board never took would be saved as a calibration. Command reader.
    void OnAcknowledged(std::uint8_t code) {
        if (code == m_awaitedCode.load()) m_commandAcknowledged = true;
    }
    // A measured point for the calibration screen's current target: stored
    // in its slot, the screen moves on, and after the last target the run
    // is finishing and WM_CALIBRATION_DONE is posted. Ignored unless the run
    // is collecting, so a touch after the last target changes nothing. The
    // reader threads, one at a time.
    void StoreScreenPoint(CalibPoint point);

    // ---- State ----

    RunState State() const { return m_state; }
    // A copy of the run as it stands (the measured points under their lock).
    CalibrationRunData RunData() const;
    // How often each target was shown again in this run.
    const std::array<int, kProfileSlots>& TargetRepeats() const { return m_targetRepeats; }
    // The accuracy of the finished interactive run's accepted points; none
    // before the fit check or when the points had no usable fit.
    std::optional<FitAccuracy> Accuracy() const { return m_accuracy; }

    // The screen the calibration belongs to, the point count and targets.
    int m_calibScreenCx = 0;
    int m_calibScreenCy = 0;
    int m_nCalibPointCount = kCalibPointCount;
    CalibPoints m_targets{};
    // Set by the command reader, cleared just before each command is sent.
    std::atomic<bool> m_commandAcknowledged{false};
    // The code of the command being sent, whose acknowledgement counts.
    std::atomic<std::uint8_t> m_awaitedCode{0};
    std::atomic<bool> m_applyingProfile{false};

private:
    // From now on only an acknowledgement of `command` counts; none has
    // come yet.
    void Await(const CalibCommand& command);
    // Writes `command` up to 20 times while the interface is open, 100 ms
    // apart, until the board acknowledges. True when it did.
    bool WriteUntilAcknowledged(const CalibCommand& command);
    int ReadMargin(std::u16string_view moduleFolder);
    // The fit check of OnCalibrationDone; true when a target is shown again.
    bool RepeatStrayTarget();
    void RestoreCursor();
    bool CopyProfile(std::u16string_view from, std::u16string_view to);
    // Applies `path` with the profile state set; the failure notice.
    bool ApplyChosenProfile(std::u16string_view path);

    CalibrationRunServices m_services;
    std::atomic<RunState> m_state{RunState::kIdle};
    // The cursor was hidden for the screen and is not shown again yet.
    bool m_bCursorHidden = false;
    // Written by the reader that collects, read by the UI thread.
    mutable std::mutex m_pointsLock;
    // Both readers may hand over points; one at a time. Only readers take
    // it (the screen may wait for the UI thread while it is held).
    std::mutex m_storeLock;
    CalibPoints m_boardPoints{};
    // The fit check of the interactive run. UI thread.
    std::array<int, kProfileSlots> m_targetRepeats{};
    std::optional<FitAccuracy> m_accuracy;
};

}  // namespace qx::calibration
