// The driver's main window record and the logic of its handlers that needs no
// window. The Windows main window (win/CalibrationDlg.*) derives from it: its
// handlers decode a message and call the matching operation here. Tests build
// it with fake services.
//
// It keeps what is the main window's own (start-up and shutdown order,
// settings, the tray, the commands) and composes the board link
// (device::CBoardLink), whose events it turns into UI work on its thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/CompanionLibraries.h"
#include "app/MainWindow.h"
#include "app/TrayMenuModel.h"
#include "calibration/CalibrationRun.h"
#include "calibration/CalibrationUi.h"
#include "device/BoardLink.h"
#include "device/DeviceLink.h"
#include "dialogs/SettingDialogModel.h"
#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyHitTest.h"
#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"
#include "hotkeys/HotkeyTracker.h"
#include "hotkeys/SampleCollector.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Notices.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/TrayIcon.h"
#include "platform/UiThread.h"

namespace qx::app {

// The services the core reaches the system through. All must outlive the core.
struct DriverServices {
    platform::IUiThread& ui;
    platform::INotices& notices;
    platform::ITrayIcon& tray;
    platform::IFiles& files;
    platform::IRegistry& registry;
    platform::IClock& clock;
    platform::IScreen& screen;
    platform::IOsVersion& os;
    IHotkeyLibrary& hotkeyLibrary;
    INetShareLibrary& netShare;
    IRawInputLibrary& rawInput;
    IMainWindow& window;
    dialogs::ISettingDialog& settingDialog;
    // The calibration screen and the profile dialogs; without them a run
    // shows nothing and every profile dialog ends with Cancel.
    calibration::ICalibrationScreen* calibrationScreen = nullptr;
    calibration::IProfileDialogs* profileDialogs = nullptr;
};

using device::DeviceRecord;

// The services of the hotkeys: the companion library's capture calls, key
// strokes and program starts, the profile folder, and (optional) the layout
// file's reader; without one the layout file is read as text through
// DriverServices::files. All must outlive the core.
struct HotkeyServices {
    hotkeys::IHotkeyCaptureLibrary& library;
    hotkeys::IInputActions& input;
    hotkeys::IProfileFiles& files;
    hotkeys::IIniFiles* iniFiles = nullptr;
};

class CDriverCore;

// The one driver record of the process; worker threads and library callbacks
// reach it through this pointer. Written on the UI thread only.
extern std::atomic<CDriverCore*> g_pCalibrationDlg;

// A library callback's hold on the driver record (RawReportCallback,
// WriteAndWaitCallback): while it lives the record is not taken apart.
// Driver() is null when there is no record, or its window is being
// destroyed. Any thread; keep it no longer than the callback.
class CDriverRecordHold {
public:
    CDriverRecordHold() noexcept;
    ~CDriverRecordHold();
    CDriverRecordHold(const CDriverRecordHold&) = delete;
    CDriverRecordHold& operator=(const CDriverRecordHold&) = delete;

    CDriverCore* Driver() const { return m_driver; }

private:
    CDriverCore* m_driver;
};

class CDriverCore : private device::IBoardEvents,
                    private device::IUsageStore,
                    private device::IRawInputRoute,
                    private device::IReadPause,
                    private hotkeys::IBoardContextSource {
public:
    CDriverCore(const DriverServices& services, const HotkeyServices& hotkeyServices);
    virtual ~CDriverCore();
    CDriverCore(const CDriverCore&) = delete;
    CDriverCore& operator=(const CDriverCore&) = delete;

    // ---- Start and stop (UI thread) ----

    // The driver's part of the main window's initialisation, after the base
    // dialog's. Ends with the quit message when Easiteach's automation
    // program is missing. Returns TRUE as a dialog's initialisation does.
    bool OnInitDialog();
    // Shutdown before the window goes: raw-input library, usage record,
    // readers and board interface, tray icon.
    void ShutdownBeforeWindow();
    // Shutdown after the base window's own: device notification and icons.
    void ReleaseAfterWindow();
    // Library callbacks find no record from here on; waits until those
    // already inside it have left, calling `whileWaiting` between looks (the
    // window takes the messages sent to its thread there, so that a callback
    // sending to it is not stuck). The window calls it first thing in its
    // destructor, before any of its members go. UI thread.
    void WithdrawFromCallbacks(void (*whileWaiting)());

    // ---- Private messages and commands (UI thread) ----

    // WM_SET_AUTORUN: 1 writes the Run entry (the quoted executable path),
    // anything else deletes it; then stores "AutoRun". Returns 1.
    std::intptr_t OnSetAutoRun(std::uintptr_t wParam);
    // WM_DEVICECHANGE: an arrival or a completed removal (re)starts the
    // detection timer, so a burst of events gives one pass. Returns TRUE.
    bool OnDeviceChange(unsigned event);
    // WM_TIMER: every timer fires once per setting; timer 1000 runs the
    // detection pass.
    void OnTimer(unsigned id);
    // WM_DEVICE_READY: writes the working-mode command. Sent by the command
    // reader after the information reply (wParam kReadyAfterReply, lParam
    // its generation) it first marks the board connected, refreshes the
    // buttons and shows the "connected" balloon, unless the board was
    // disconnected since (then it does nothing and returns 0). Returns 1
    // when the command was written.
    std::intptr_t OnDeviceReady(std::uintptr_t wParam, std::intptr_t lParam);
    static constexpr std::uintptr_t kReadyAfterReply = 1;
    // WM_LOW_BATTERY (posted by a reader): the low-battery balloon. Returns 0.
    std::intptr_t OnLowBatteryMessage();
    // WM_SET_WIRELESS_ID: the new id goes into both wireless blocks. Returns 0.
    std::intptr_t OnSetWirelessId(std::uintptr_t wParam);
    // Commands from outside (50001-50003 with notification code 0) start a
    // calibration like the menu's "Calibration". True when it was one.
    bool OnOutsideCommand(unsigned id, unsigned code);
    // Whether the main window swallows a message before dialog handling:
    // no key going to the window itself or to one of its controls (the
    // hidden "Exit" button is its default one, and where the focus lands
    // after the tray menu or a dialog) is handled: Enter, Escape, Space on
    // a button or Alt+F4 would end the driver.
    static bool SwallowsKey(unsigned message, unsigned key, bool bToMainWindow);

    // A Start-menu switch's command (50001, 32783, 32780) to run once the
    // board is ready; given before OnInitDialog. When the first detection
    // pass finds no board, a balloon says so and the command is dropped.
    void SetStartCommand(unsigned command) { m_nStartCommand = command; }
    // WM_START_COMMAND, from a second copy started with a switch: runs the
    // command now when a board is connected, else the balloon says that
    // none is. Returns 1 when the command ran.
    std::intptr_t OnStartCommand(unsigned command);
    // The shell's "TaskbarCreated" (Explorer started again): the icon comes
    // back with the state and tip of the moment.
    void OnTaskbarCreated() { AddTrayIcon(); }
    // WM_POWERBROADCAST: after a resume the board may have been removed or
    // enumerated anew while the system slept. The old connection is let go
    // and a detection pass looks again. TRUE.
    bool OnPowerBroadcast(unsigned event);

    // Buttons 1001 and 1002: a new screen calibration, and applying a saved
    // profile (the calibration run's).
    void OnNewCalibration() { m_calibration.OnNewCalibration(GetModuleDirectory()); }
    void OnOpenProfile() { m_calibration.OnOpenProfile(); }
    // WM_END_CALIBRATION: the run is cancelled on the board. Returns 1.
    std::intptr_t OnEndCalibration() { return m_calibration.OnCalibrationCancel(); }
    // WM_CALIBRATION_DONE: the run's measured points go to the board and
    // are kept. Returns whether the board acknowledged them.
    std::intptr_t OnCalibrationDone() { return m_calibration.OnCalibrationDone(); }

    // WM_DISPLAYCHANGE: the screen is now `screenCx` x `screenCy`. Unless
    // that is the size of the current calibration (or a run is on its way),
    // a balloon offers a saved profile made for it, or else a new
    // calibration. Back at the calibrated size nothing is said. UI thread.
    void OnDisplayChange(int screenCx, int screenCy);
    // A click on the tray balloon: when it was the screen-change balloon,
    // applies its profile (as "User Profile" would) or starts a calibration
    // (as "Calibration" would); any other balloon's click does nothing.
    // UI thread.
    void OnTrayBalloonClicked();

    // Tray menu commands.
    void OnCalibration();        // 32781 and the outside commands
    void OnUserProfile();        // 32783
    void OnHotkeyCalibration();  // 32779
    // 32780: SetDeviceInfo with both wireless blocks, then the library's
    // pairing window (WirelessSetup with the language file, the
    // write-and-wait callback and this window), board or no board.
    void OnWirelessSettings();
    void OnSettings();           // 32782

    // ---- Tray ----

    void AddTrayIcon();  // UI thread
    // Shows `message` in a balloon and refreshes icon and tip. UI thread.
    void ShowTrayBalloon(std::u16string_view message);
    void DeleteTrayIcon();  // UI thread
    // The menu to show for a click on the icon. UI thread.
    TrayMenuModel PrepareTrayMenu();

    // ---- Board link ----

    // The board link the record composes.
    device::CBoardLink& Link() { return m_link; }
    // Gives the link its HID bus and the device link's other services.
    // Before OnInitDialog; without it the record sees no board.
    void AttachDeviceLink(const device::DeviceLinkServices& link) { m_link.Attach(link); }
    // Where decoded pen contacts go (null: nowhere). Before OnInitDialog.
    void SetContactSink(device::IPenContactSink* sink) { m_link.SetContactSink(sink); }
    // Enables the board buttons exactly while the command interface is open.
    // UI thread.
    void RefreshBoardButtons();

    // ---- Screen calibration ----

    // The calibration run the record composes.
    calibration::CCalibrationRun& Calibration() { return m_calibration; }

    // ---- Hotkeys ----

    // The hotkey tracker the record composes.
    hotkeys::CHotkeyTracker& Hotkeys() { return m_hotkeys; }
    // The connected board as the hotkey code sees it. Any thread.
    hotkeys::BoardContext HotkeyBoard() const override;
    // "Resource\Hotkey.ini" with the "HotkeyButtonSize" override. UI thread.
    void LoadHotkeyLayout();
    // The family's hotkey profile replaces layout and positions when it is
    // valid; true then. UI thread.
    bool LoadHotkeyProfile() { return m_hotkeys.LoadHotkeyProfile(); }
    // WM_GESTURE_ACTION (336 on-screen keyboard, 331 right button). Returns 1.
    std::intptr_t OnGestureAction(std::uintptr_t wParam) { return m_hotkeys.OnGestureAction(wParam); }

    // ---- Helpers for every part ----

    // The folder of the running executable, ending in a separator.
    std::u16string GetModuleDirectory();
    // The operating-system level 0 to 3 (3: the raw-input route).
    int GetOsGeneration();

    // ---- The record ----

    // Settings.
    bool m_bAutoRun = true;
    // Changed through SetEnableHotkey once the readers may run: a data reader
    // resting while hotkeys are off waits for that call.
    std::atomic<bool> m_bEnableHotkey{true};
    // Switches hotkeys on or off; a resting data reader looks again at once.
    void SetEnableHotkey(bool bEnable);

    // Icons: the window's own (the resource icon, or the driver icon file) and
    // the three icon files, owned here and destroyed at shutdown.
    platform::IconHandle m_hIcon = nullptr;
    platform::IconHandle m_hIconDriver = nullptr;
    platform::IconHandle m_hIconConnect = nullptr;
    platform::IconHandle m_hIconDisconnect = nullptr;

    platform::NotifyHandle m_hDevNotify = nullptr;

    // Raw-input library.
    unsigned m_rawInputMsg = 0;
    platform::WindowHandle m_hRawInputWnd = nullptr;

    // The Start-menu switch's command still to run (0: none).
    unsigned m_nStartCommand = 0;

    // Screen at start.
    int m_screenCx = 0;
    int m_screenCy = 0;

    // What a click on the balloon shown last does after a screen change.
    // UI thread.
    enum class DisplayOffer : std::uint8_t { kNone, kApplyProfile, kCalibrate };
    DisplayOffer m_displayOffer = DisplayOffer::kNone;
    std::u16string m_offeredProfile;
    int m_offerScreenCx = 0;
    int m_offerScreenCy = 0;

protected:
    DriverServices m_services;

private:
    // Steps of OnInitDialog, in their order.
    void LoadDriverIcon();
    void HandMainKeyToLibrary();
    void LoadStatusIcons();
    void ReadScreenSize();
    void LoadLanguageFile();
    void ResetBoardState();
    bool CheckAutomationProgram();
    void ReadStartSettings();
    void StartDetectionTimer();
    void StartRawInput();

    // The gesture state back to its start and the whiteboard size loaded.
    void ResetCalibrationState();
    // The whiteboard size from the settings into the hotkeys' copies.
    void LoadWhiteboardSize();

    platform::IconHandle CurrentTrayIcon();
    std::u16string TrayTitle();

    // What the board link tells the record (device::IBoardEvents).
    void OnBoardConnected() override;
    void OnBoardAnswered(unsigned generation) override;
    void OnBoardLeaving() override;
    void OnCalibrationEnded() override;
    void OnBoardClosed(bool bWasOpen) override;
    void OnSiblingStarted() override;
    void OnDetectionPassWanted() override;
    void OnLowBattery() override;
    void OnReplyAcknowledged(std::uint8_t code) override { m_calibration.OnAcknowledged(code); }
    void OnWirelessReply(const std::uint8_t*, std::size_t) override {}
    // Usage records go through the hotkey library's settings store.
    std::optional<std::u16string> QueryUsage(std::u16string_view name) override;
    void WriteUsage(std::u16string_view name, std::u16string_view text) override;
    // The raw-input library, once started.
    void Refresh() override;
    void Register(std::uint16_t vendorId, std::uint16_t productId) override;
    // The data reader rests while hotkeys are off or the sibling asks.
    bool IsReadingPaused() override;
    // Only the sibling's flag can end a pause on its own: hotkeys switched
    // off end only through SetEnableHotkey.
    bool CanPauseEndUntold() override;

    void ShowText(std::u16string_view section, std::u16string_view key, std::u16string_view defaultText);

    // Reads the layout file as text when the system gives no private-profile
    // reader of its own.
    class CIniFromFiles final : public hotkeys::IIniFiles {
    public:
        explicit CIniFromFiles(platform::IFiles& files) : m_files(files) {}
        std::unique_ptr<hotkeys::IIniReader> Open(std::u16string_view path) override;

    private:
        platform::IFiles& m_files;
    };
    CIniFromFiles m_iniFromFiles{m_services.files};
    device::CBoardLink m_link;
    hotkeys::CHotkeyTracker m_hotkeys;

    // The calibration run's ways to the board link, the settings, the main
    // window and the hotkey tracker's measured points.
    class CCalibrationGlue final : public calibration::IBoardCommands,
                                   public calibration::ICalibrationSettings,
                                   public calibration::ICalibrationEvents,
                                   public hotkeys::IScreenPointSink {
    public:
        explicit CCalibrationGlue(CDriverCore& core) : m_core(core) {}
        bool IsCommandInterfaceOpen() override;
        bool WriteCommand(const calibration::CalibCommand& command) override;
        bool SendModeCommand() override;
        void SetCalibrationScreen(int screenCx, int screenCy) override;
        std::optional<std::u16string> Query(std::u16string_view name, std::u16string_view section,
                                            int selector) override;
        void Write(std::u16string_view name, std::u16string_view text, std::u16string_view section) override;
        void PostEndCalibration() override;
        bool PostCalibrationDone() override;
        void ShowBalloon(std::u16string_view text) override;
        void OnScreenPoint(hotkeys::CHotkeyPoint point) override;

    private:
        CDriverCore& m_core;
    };
    CCalibrationGlue m_calibrationGlue{*this};
    calibration::CCalibrationRun m_calibration;
};

// Given to the raw-input library; hands each report to the driver record
// once it exists. Runs on the library's thread.
void RawReportCallback(unsigned char* data, int length);

// Given to the wireless library: writes `length` bytes as one output report
// on the board's command interface. Returns 1 at once when the write
// succeeded; retries every 100 ms while under 5000 ms have passed, returning
// 1 as soon as a report was read from the command interface meanwhile and 0
// when the time is up. Returns 0 without writing before the first connect.
// Any thread.
int WriteAndWaitCallback(unsigned char* report, int length);

}  // namespace qx::app
