#include "calibration/CalibrationRun.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "hotkeys/HotkeyProfile.h"
#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"

namespace qx::calibration {

namespace {

namespace texts = lang::texts;

// A profile is 344 bytes; a file this long is no profile but is still read
// only this far.
constexpr std::size_t kProfileReadLimit = 64 * 1024;
constexpr std::u16string_view kMarginSection = u"Settings";
constexpr std::u16string_view kMarginKey = u"Margin";
// QueryRegKey's selector for the whiteboard size: 1 YL board, 2 ZN board.
constexpr int kYlSelector = 1;
constexpr int kZnSelector = 2;

std::u16string Text(const lang::LanguageText& text) {
    return lang::GetLanguageString(text.key, text.defaultText, text.section);
}

// A name the profile folder can hold as one file: no folder parts, no
// drive, no wildcard, not only dots. (The name dialog lets no other through.)
bool IsPlainFileName(std::u16string_view name) {
    if (name.find_first_of(u"\\/:*?\"<>|") != std::u16string_view::npos) return false;
    return name.find_first_not_of(u'.') != std::u16string_view::npos;
}

std::u16string DecimalText(std::int32_t value) {
    const std::string narrow = std::to_string(value);
    return {narrow.begin(), narrow.end()};
}

}  // namespace

CCalibrationRun::CCalibrationRun(const CalibrationRunServices& services) : m_services(services) {}

void CCalibrationRun::SetCalibrationScreen(int screenCx, int screenCy) {
    m_calibScreenCx = screenCx;
    m_calibScreenCy = screenCy;
    m_nCalibPointCount = kCalibPointCount;
    m_services.board.SetCalibrationScreen(screenCx, screenCy);
}

CalibrationRunData CCalibrationRun::RunData() const {
    CalibrationRunData run;
    run.screenCx = m_calibScreenCx;
    run.screenCy = m_calibScreenCy;
    run.pointCount = m_nCalibPointCount;
    run.targets = m_targets;
    std::lock_guard lock(m_pointsLock);
    run.boardPoints = m_boardPoints;
    return run;
}

// ---- New Calibration ----

int CCalibrationRun::ReadMargin(std::u16string_view moduleFolder) {
    std::u16string path(moduleFolder);
    path += kCalibrationIniFile;
    if (!m_services.files.Exists(path)) return kDefaultMargin;
    const std::unique_ptr<hotkeys::IIniReader> ini = m_services.iniFiles.Open(path);
    return ini ? ini->GetInt(kMarginSection, kMarginKey, kDefaultMargin) : kDefaultMargin;
}

void CCalibrationRun::OnNewCalibration(std::u16string_view moduleFolder) {
    // A run that is finishing or a profile being applied waits in a message
    // box or dialog, whose message loop may bring this command: it does not
    // start over in the middle of them. A run that collects starts over.
    if (m_state == RunState::kFinishing || m_state == RunState::kApplyingProfile) return;
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    m_nCalibPointCount = kCalibPointCount;
    m_targets = ComputeTargets(screen.cx, screen.cy, ReadMargin(moduleFolder));
    m_calibScreenCx = screen.cx;
    m_calibScreenCy = screen.cy;
    m_services.board.SetCalibrationScreen(screen.cx, screen.cy);
    {
        std::lock_guard lock(m_pointsLock);
        m_boardPoints = {};
    }
    m_targetRepeats = {};
    m_accuracy.reset();
    if (!SendCalibrationStart()) {
        m_services.events.PostEndCalibration();
        m_services.events.ShowBalloon(Text(texts::kStartReadThreadFailed));
        return;
    }
    m_state = RunState::kCollecting;
    m_services.calibrationScreen.ShowForRun(m_targets, m_nCalibPointCount);
    m_bCursorHidden = true;
}

bool CCalibrationRun::SendCalibrationStart() {
    const CalibCommand command = StartCommand(m_calibScreenCx, m_calibScreenCy, m_nCalibPointCount, m_targets);
    Await(command);
    bool bWritten = false;
    for (int attempt = 0; attempt < kStartWriteAttempts; ++attempt) {
        if (!m_services.board.IsCommandInterfaceOpen()) break;
        if (m_services.board.WriteCommand(command)) {
            bWritten = true;
            break;
        }
        if (m_commandAcknowledged) break;
    }
    for (int step = 0; step < kStartAckSteps && !m_commandAcknowledged; ++step)
        m_services.clock.Sleep(kStartAckStepMs);
    return bWritten;
}

// ---- Points (reader thread) ----

void CCalibrationRun::StoreScreenPoint(CalibPoint point) {
    std::lock_guard store(m_storeLock);
    if (m_state != RunState::kCollecting) return;
    const int slot = m_services.calibrationScreen.CurrentTarget();
    if (slot < 0 || slot >= kCalibPointCount) return;
    {
        std::lock_guard lock(m_pointsLock);
        m_boardPoints[static_cast<std::size_t>(slot)] = point;
    }
    if (m_services.calibrationScreen.AdvanceTarget() != kLastTargetDone) return;
    // Finishing from here on: touches that follow before the main window
    // takes the message go nowhere.
    RunState expected = RunState::kCollecting;
    if (!m_state.compare_exchange_strong(expected, RunState::kFinishing)) return;
    // A message that cannot be queued would leave the run finishing for
    // good; it ends instead, and a new calibration can start.
    if (!m_services.events.PostCalibrationDone()) m_state = RunState::kIdle;
}

// ---- Ends of a run ----

void CCalibrationRun::RestoreCursor() {
    // Shown again only when this run hid it: the system counts hides and
    // shows, and an extra show would keep the cursor on the next screen.
    if (!m_bCursorHidden) return;
    m_bCursorHidden = false;
    m_services.calibrationScreen.RestoreCursor();
}

void CCalibrationRun::Await(const CalibCommand& command) {
    m_awaitedCode = command[1];
    m_commandAcknowledged = false;
}

bool CCalibrationRun::WriteUntilAcknowledged(const CalibCommand& command) {
    Await(command);
    for (int attempt = 0; attempt < kFinishCancelAttempts && m_services.board.IsCommandInterfaceOpen(); ++attempt) {
        m_services.board.WriteCommand(command);
        m_services.clock.Sleep(kFinishCancelPauseMs);
        if (m_commandAcknowledged) return true;
    }
    return m_commandAcknowledged;
}

std::intptr_t CCalibrationRun::OnCalibrationCancel() {
    // Escape hid the screen itself and the board leaving hid it too; after a
    // failed start it was never shown.
    m_services.calibrationScreen.Hide();
    RestoreCursor();
    WriteUntilAcknowledged(CancelCommand());
    m_services.board.SendModeCommand();
    if (m_state != RunState::kApplyingProfile) m_state = RunState::kIdle;
    return 1;
}

bool CCalibrationRun::RepeatStrayTarget() {
    if (m_nCalibPointCount != kCalibPointCount) return false;
    const CalibrationRunData run = RunData();
    const FitCheck check = CheckFit(run.boardPoints, run.targets, run.pointCount);
    // The stray shown again least often, the worst of those first: when the
    // points have no fit at all, each target comes once before any twice.
    int again = -1;
    for (const int slot : check.strays) {
        const int repeats = m_targetRepeats[static_cast<std::size_t>(slot)];
        if (repeats < kMaxTargetRepeats && (again < 0 || repeats < m_targetRepeats[static_cast<std::size_t>(again)]))
            again = slot;
    }
    if (again >= 0) {
        ++m_targetRepeats[static_cast<std::size_t>(again)];
        // The screen waits for this target before the run takes points
        // again, so a touch in between lands in no other slot.
        m_services.calibrationScreen.ShowTargetAgain(again, Text(texts::kTouchAgain));
        m_state = RunState::kCollecting;
        return true;
    }
    // Finishing with what the run has: a point still stray is where the
    // accepted points put its target, so the board, the whiteboard size and
    // the profile see only accepted touches.
    if (!check.usable) return false;
    std::array<bool, kProfileSlots> accepted{};
    for (int i = 0; i < run.pointCount; ++i) accepted[static_cast<std::size_t>(i)] = true;
    for (const int slot : check.strays) accepted[static_cast<std::size_t>(slot)] = false;
    CalibPoints points = run.boardPoints;
    for (const int slot : check.strays)
        if (const auto predicted = PredictBoardPoint(run.boardPoints, run.targets, run.pointCount, accepted, slot))
            points[static_cast<std::size_t>(slot)] = *predicted;
    {
        std::lock_guard lock(m_pointsLock);
        m_boardPoints = points;
    }
    m_accuracy = check.accuracy;
    return false;
}

std::intptr_t CCalibrationRun::OnCalibrationDone() {
    if (m_state != RunState::kFinishing) return 0;
    if (RepeatStrayTarget()) return 0;
    const std::intptr_t result = OnCalibrationFinished();
    m_state = RunState::kIdle;
    return result;
}

std::intptr_t CCalibrationRun::OnCalibrationFinished() {
    RestoreCursor();
    const CalibrationRunData run = RunData();
    if (!WriteUntilAcknowledged(FinishCommand(run.screenCx, run.screenCy, run.pointCount, run.boardPoints))) {
        m_services.board.SendModeCommand();
        return 0;
    }
    SaveWhiteboardSize();
    m_services.board.SendModeCommand();
    if (!m_applyingProfile && !SaveCalibrationRun()) return m_commandAcknowledged ? 1 : 0;
    m_services.board.SendModeCommand();
    return m_commandAcknowledged ? 1 : 0;
}

// ---- Saving ----

std::u16string CCalibrationRun::GetProfileFolder() { return hotkeys::GetProfileFolder(m_services.profiles); }

bool CCalibrationRun::WriteProfile(std::u16string_view path) {
    const std::vector<std::uint8_t> bytes = SerializeProfile(RunData());
    return m_services.profiles.WriteFileSafely(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool CCalibrationRun::CopyProfile(std::u16string_view from, std::u16string_view to) {
    const auto bytes = m_services.profiles.ReadFile(from, kProfileReadLimit);
    return bytes && m_services.profiles.WriteFileSafely(to, *bytes);
}

bool CCalibrationRun::SaveCalibrationRun() {
    const std::u16string folder = GetProfileFolder();
    // Without a documents folder there is no profile folder: nothing is
    // written anywhere else in its place.
    if (folder.empty()) return true;
    const std::u16string defaultPath = folder + std::u16string(kDefaultProfileName);
    WriteProfile(defaultPath);  // a failure is not reported

    std::u16string question = Text(texts::kCalibrationSuccess);
    if (m_accuracy) {
        std::u16string accuracy = Text(texts::kAccuracy);
        const auto mark = accuracy.find(u"%1");
        if (mark != std::u16string::npos)
            accuracy.replace(mark, 2, DecimalText(static_cast<std::int32_t>(std::lround(m_accuracy->maxPx))));
        question += u"\r\n";
        question += accuracy;
    }
    if (!m_services.notices.AskYesNo(question, Text(texts::kSuccess))) return true;
    const auto name = m_services.dialogs.AskProfileName(lang::g_strLanguageFile.Get());
    if (!name) return true;
    if (name->empty() || !IsPlainFileName(*name)) return false;
    const std::u16string target = folder + *name;
    if (m_services.files.Exists(target) &&
        !m_services.notices.AskYesNo(Text(texts::kOverWriteTips), Text(texts::kOverWrite)))
        return false;
    CopyProfile(defaultPath, target);  // a failure is not reported
    return true;
}

// ---- Whiteboard size ----

void CCalibrationRun::SaveWhiteboardSize() {
    const platform::ScreenSize screen = m_services.screen.PrimaryScreenSize();
    CalibPoints points;
    {
        std::lock_guard lock(m_pointsLock);
        points = m_boardPoints;
    }
    const auto size = ComputeWhiteboardSize(points, screen.cx, screen.cy);
    if (!size) return;
    m_services.settings.Write(kWhiteboardWidthValue, DecimalText(size->width), kSettingsSection);
    m_services.settings.Write(kWhiteboardHeightValue, DecimalText(size->height), kSettingsSection);
}

bool CCalibrationRun::LoadWhiteboardSize(int deviceFamily) {
    const int selector = deviceFamily == 0 ? kZnSelector : kYlSelector;
    if (const auto width = m_services.settings.Query(kWhiteboardWidthValue, kSettingsSection, selector))
        m_services.whiteboardWidth = ParseSettingInt(*width);
    const auto height = m_services.settings.Query(kWhiteboardHeightValue, kSettingsSection, selector);
    if (!height) return false;
    m_services.whiteboardHeight = ParseSettingInt(*height);
    return true;
}

// ---- Profiles ----

void CCalibrationRun::OnOpenProfile() {
    // Not in the middle of a run or of another profile.
    if (m_state != RunState::kIdle) return;
    const std::u16string folder = GetProfileFolder();
    m_applyingProfile = true;
    m_state = RunState::kApplyingProfile;
    const auto chosen = m_services.dialogs.SelectProfile(lang::g_strLanguageFile.Get(), folder, m_calibScreenCx,
                                                         m_calibScreenCy);
    if (chosen) ApplyChosenProfile(*chosen);
    m_applyingProfile = false;
    m_state = RunState::kIdle;
}

bool CCalibrationRun::ApplyChosenProfile(std::u16string_view path) {
    if (LoadProfile(path) != 0) return true;
    m_services.events.PostEndCalibration();
    m_services.notices.ShowMessage(Text(texts::kCalibrationFailed), Text(texts::kWarning));
    return false;
}

std::optional<std::u16string> CCalibrationRun::FindProfileFor(int screenCx, int screenCy) {
    const std::u16string folder = GetProfileFolder();
    if (folder.empty()) return std::nullopt;
    const auto fits = [&](const std::u16string& path) {
        const auto bytes = m_services.profiles.ReadFile(path, kProfileReadLimit);
        if (!bytes) return false;
        const ProfileReading reading =
            ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        return reading.valid && FitsScreen(reading.run, screenCx, screenCy);
    };
    std::vector<std::u16string> names;
    for (const platform::FileEntry& entry : m_services.files.ListFiles(folder, u"*.pif"))
        if (!entry.bDirectory) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    // The last interactive run first: it is the one most likely made on
    // this very screen.
    const auto last = std::find(names.begin(), names.end(), kDefaultProfileName);
    if (last != names.end()) std::rotate(names.begin(), last, last + 1);
    for (const std::u16string& name : names)
        if (fits(folder + name)) return folder + name;
    return std::nullopt;
}

bool CCalibrationRun::ApplyProfileFor(std::u16string_view path, int screenCx, int screenCy) {
    if (m_state != RunState::kIdle) return false;
    SetCalibrationScreen(screenCx, screenCy);
    m_applyingProfile = true;
    m_state = RunState::kApplyingProfile;
    const bool applied = ApplyChosenProfile(path);
    m_applyingProfile = false;
    m_state = RunState::kIdle;
    return applied;
}

std::intptr_t CCalibrationRun::LoadProfile(std::u16string_view path) {
    const auto bytes = m_services.profiles.ReadFile(path, kProfileReadLimit);
    if (!bytes) return 0;
    const ProfileReading reading =
        ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!reading.valid || !FitsScreen(reading.run, m_calibScreenCx, m_calibScreenCy)) return 0;
    m_nCalibPointCount = reading.run.pointCount;
    m_targets = reading.run.targets;
    {
        std::lock_guard lock(m_pointsLock);
        m_boardPoints = reading.run.boardPoints;
    }
    if (!SendCalibrationStart()) return 0;
    return OnCalibrationFinished();
}

}  // namespace qx::calibration
