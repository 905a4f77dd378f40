// A driver record wired to a simulated HID bus, with thread-safe fakes of the
// services the board link and the hotkey tracker reach from their worker
// threads. Time is real (reads wait for real): the steady clock, whose offset
// lets tests jump the tick count forward.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "support/FakeServices.h"
#include "support/LockedHotkeyFakes.h"
#include "device/DeviceLink.h"
#include "device/sim/SimulatedBoard.h"
#include "platform/Paths.h"
#include "support/SteadyClock.h"
#include "support/TempDir.h"

namespace qx::test {

// A log that any thread may write.
class SafeLog {
public:
    void Add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int Count(const std::string& line) const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Polls `done` every 2 ms for up to `ms`; true once it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The UI thread is the test's own thread. Work it does (a detection pass)
// and messages sent to it run under one lock, so that they never
// interleave, as on a real UI thread.
class UiThreadLock {
public:
    std::unique_lock<std::recursive_mutex> Take() { return std::unique_lock(m_mutex); }
    // Whether this thread is running a message sent to the UI thread.
    static bool& InSentMessage() {
        thread_local bool inSent = false;
        return inSent;
    }

private:
    std::recursive_mutex m_mutex;
};

// The UI thread: timers and messages are logged; WM_DEVICE_READY, which the
// device link sends and waits for, runs its handler on the sender's thread
// under the UI lock.
class LinkUi : public platform::IUiThread {
public:
    LinkUi(SafeLog& log, UiThreadLock& uiLock) : m_log(log), m_uiLock(uiLock) {}
    bool Post(unsigned message, std::uintptr_t, std::intptr_t) override {
        m_log.Add("Post " + std::to_string(message));
        // The balloon a reader asks for is shown by the UI thread: here, as
        // soon as it is free.
        if (app::CDriverCore* driver = core.load(); driver && message == app::WM_LOW_BATTERY) {
            auto lock = m_uiLock.Take();
            driver->OnLowBatteryMessage();
        }
        return true;
    }
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        m_log.Add("Send " + std::to_string(message));
        app::CDriverCore* driver = core.load();
        if (message != app::WM_DEVICE_READY || !driver) return 0;
        auto lock = m_uiLock.Take();
        bool& inSent = UiThreadLock::InSentMessage();
        const bool outer = inSent;
        inSent = true;
        const std::intptr_t result = driver->OnDeviceReady(wParam, lParam);
        inSent = outer;
        return result;
    }
    void SetTimer(unsigned id, unsigned ms) override {
        m_log.Add("SetTimer " + std::to_string(id) + " " + std::to_string(ms));
    }
    void KillTimer(unsigned id) override { m_log.Add("KillTimer " + std::to_string(id)); }
    void PostQuit(int code) override { m_log.Add("PostQuit " + std::to_string(code)); }
    std::atomic<app::CDriverCore*> core{nullptr};

private:
    SafeLog& m_log;
    UiThreadLock& m_uiLock;
};

class LinkTray : public platform::ITrayIcon {
public:
    explicit LinkTray(SafeLog& log) : m_log(log) {}
    bool Add(const platform::TrayIconRecord&) override { return true; }
    bool Modify(const platform::TrayIconRecord& record) override {
        if (record.bBalloon) m_log.Add("Balloon " + Narrow(record.balloonText));
        icon = record.icon;
        return true;
    }
    void Delete() override {}
    std::atomic<platform::IconHandle> icon{nullptr};  // the icon shown last

private:
    SafeLog& m_log;
};

class LinkHotkeyLibrary : public app::IHotkeyLibrary {
public:
    void SetMainRegKey(std::u16string_view) override {}
    std::optional<std::u16string> QueryRegKey(std::u16string_view name, std::u16string_view section, int,
                                              std::size_t) override {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(Key(section, name));
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    void WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) override {
        std::lock_guard lock(m_mutex);
        m_values[Key(section, name)] = text;
    }
    void SetHotkeSizeInfo(hotkeys::CHotkeyLayout&) override {}
    // The dialog is closed at once: with OK and `confirmed` when it is set,
    // else with Cancel.
    void GetHotkeSizeInfo(hotkeys::CHotkeyLayout& layout) override {
        if (confirmed) layout = *confirmed;
    }
    bool ShowSettingDlg(std::u16string_view, int) override { return confirmed.has_value(); }
    std::optional<hotkeys::CHotkeyLayout> confirmed;
    bool IsSettingDlgOpen() override { return false; }
    void BringSettingDlgToFront() override {}

    std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view name) {
        return QueryRegKey(name, section, 0, 0);
    }
    std::atomic<bool> capturing{false};

private:
    static std::u16string Key(std::u16string_view section, std::u16string_view name) {
        return std::u16string(section) + u"/" + std::u16string(name);
    }
    std::mutex m_mutex;
    std::map<std::u16string, std::u16string> m_values;
};

class LinkNetShare : public app::INetShareLibrary {
public:
    void SetDriverHwnd(platform::WindowHandle, float, int) override {}
    bool IsSoftwareCalibrationHotkey() override { return paused; }
    std::atomic<bool> paused{false};
};

class LinkRawInput : public app::IRawInputLibrary {
public:
    explicit LinkRawInput(SafeLog& log) : m_log(log) {}
    platform::WindowHandle StartLibrary(app::RawReportCallbackFn, unsigned* message) override {
        if (message) *message = 0xC123;
        return FakeHandle(0x77);
    }
    void ShutdownLibrary() override {}
    void RegisterRawInput(std::uint16_t vendorId, std::uint16_t productId) override {
        m_log.Add("RegisterRawInput " + std::to_string(vendorId) + " " + std::to_string(productId));
    }
    void SendRefresh(platform::WindowHandle, unsigned message) override {
        m_log.Add("SendRefresh " + std::to_string(message));
    }

private:
    SafeLog& m_log;
};

class LinkWindow : public app::IMainWindow {
public:
    platform::WindowHandle Handle() override { return FakeHandle(0x10); }
    platform::IconHandle LoadIconFile(std::u16string_view) override { return nullptr; }
    void DestroyIcon(platform::IconHandle) override {}
    void SetWindowIcons(platform::IconHandle) override {}
    void HideFromScreenAndTaskbar() override {}
    platform::NotifyHandle RegisterBoardNotification() override { return FakeHandle(0x20); }
    void UnregisterBoardNotification(platform::NotifyHandle) override {}
    // Buttons belong to the UI thread: calls from elsewhere are counted.
    // With `gate` set, an enabling call off the test thread waits until it
    // is opened (`gateReached` tells it came).
    void EnableBoardButtons(bool enable) override {
        if (std::this_thread::get_id() != uiThread && !UiThreadLock::InSentMessage()) ++offUiThread;
        if (enable && gate && std::this_thread::get_id() != uiThread) {
            gateReached = true;
            while (gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        buttons = enable;
    }
    bool IsCalibrationButtonEnabled() override { return buttons; }
    void CreateCalibrationWindow() override {}
    std::atomic<bool> buttons{false};
    std::atomic<int> offUiThread{0};
    std::atomic<bool> gate{false};
    std::atomic<bool> gateReached{false};
    const std::thread::id uiThread = std::this_thread::get_id();
};

class LinkWireless : public device::IWirelessLibrary {
public:
    explicit LinkWireless(SafeLog& log) : m_log(log) {}
    void QueryReceiverVersion(device::WriteAndWaitFn, int zn) override {
        m_log.Add("QueryReceiverVersion " + std::to_string(zn));
    }
    int IsWirelessSetting() override { return setting; }
    void RawData(unsigned char* report, int length) override {
        m_log.Add("RawData " + std::to_string(report[1]) + " " + std::to_string(length));
    }
    void SetDeviceInfo(device::WirelessDeviceInfo* receiver, device::WirelessDeviceInfo* transmitter) override {
        const device::WirelessDeviceInfo zero{};
        const bool bZero = std::memcmp(receiver, &zero, sizeof zero) == 0 &&
                           std::memcmp(transmitter, &zero, sizeof zero) == 0;
        m_log.Add(bZero ? "SetDeviceInfo zero" : "SetDeviceInfo");
    }
    void WirelessSetup(std::u16string_view languageFile, device::WriteAndWaitFn fn,
                       platform::WindowHandle owner) override {
        m_log.Add("WirelessSetup " + Narrow(languageFile) + (fn == &app::WriteAndWaitCallback ? " callback" : "") +
                  (owner == FakeHandle(0x10) ? " main window" : ""));
    }
    std::atomic<int> setting{0};

private:
    SafeLog& m_log;
};

class LinkLauncher : public device::IProgramLauncher {
public:
    explicit LinkLauncher(SafeLog& log) : m_log(log) {}
    bool Open(std::u16string_view path) override {
        m_log.Add("Open " + Narrow(path));
        return succeeds;
    }
    bool succeeds = true;

private:
    SafeLog& m_log;
};

class LinkCalibrationView : public device::ICalibrationView {
public:
    bool IsVisible() override { return visible; }
    void Hide() override { visible = false; }
    std::atomic<bool> visible{false};
};

// Records what the readers hand over.
class RecordingSink : public device::IPenContactSink {
public:
    struct Track {
        device::PenContact contact;
        bool released;
    };
    bool IsCapturing() override { return capturing; }
    void CollectCalibrationSample(const device::PenFrame&) override { ++samples; }
    void TrackHotkeyContact(const device::PenFrame& frame) override {
        std::lock_guard lock(m_mutex);
        m_tracks.push_back({frame.contacts[0], frame.bLifted});
    }
    void DropPendingHotkey() override { ++drops; }
    void ReleasePendingHotkey() override { ++releases; }

    std::vector<Track> Tracks() {
        std::lock_guard lock(m_mutex);
        return m_tracks;
    }
    std::size_t TrackCount() { return Tracks().size(); }
    std::atomic<bool> capturing{false};  // a hotkey-position capture runs
    std::atomic<int> samples{0};
    std::atomic<int> drops{0};
    std::atomic<int> releases{0};

private:
    std::mutex m_mutex;
    std::vector<Track> m_tracks;
};

inline const platform::IconHandle kConnectIcon = FakeHandle(0x301);
inline const platform::IconHandle kDisconnectIcon = FakeHandle(0x302);

inline constexpr platform::OsVersionInfo kWindows7{6, 1, 7601, true, false};    // level 2
inline constexpr platform::OsVersionInfo kWindows10{6, 2, 9200, true, false};  // level 3

// The record and everything around it. The bus outlives the record.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() : LinkFixture(kWindows7) {}
    explicit LinkFixture(platform::OsVersionInfo version) {
        os.version = version;
        files.modulePath = platform::InFolder(Folder(), u"QXHotkey.exe");
        core = std::make_unique<app::CDriverCore>(Services(), app::HotkeyServices{capture, input, profiles, nullptr});
        core->AttachDeviceLink({bus, wireless, launcher, calibrationView});
        core->SetContactSink(&sink);
        core->m_hIconConnect = kConnectIcon;
        core->m_hIconDisconnect = kDisconnectIcon;
        ui.core = core.get();
    }
    ~LinkFixture() override {
        if (core) core->Link().StopReaders();
        ui.core = nullptr;
        core.reset();
    }

    app::DriverServices Services() {
        return {ui, notices, tray, files, registry, clock, screen, os, hotkeyLibrary, netShare, rawInput, window,
                settingDialog};
    }
    std::u16string Folder() const {
        const std::u8string path = dir.Path().u8string() + u8"/";
        return std::u16string(path.begin(), path.end());
    }
    // Writes HidDevice.xml beside the "executable" with one Item per model.
    void WriteCatalogue(std::initializer_list<const device::sim::BoardModel*> models) {
        std::string xml = "<?xml version=\"1.0\"?>\n<Device>\n";
        for (const auto* m : models) {
            char line[160];
            std::snprintf(line, sizeof line, "  <Item vid=\"%04X\" pid=\"0x%04x\" type=\"%d\" isWireless=\"%d\"/>\n",
                          m->vendorId, m->productId, m->family == device::sim::Family::ZN ? 1 : 2,
                          m->wireless ? 1 : 0);
            xml += line;
        }
        xml += "</Device>\n";
        dir.Write("HidDevice.xml", xml);
    }
    static const device::sim::BoardModel& Model(std::string_view name) {
        const device::sim::BoardModel* model = device::sim::FindBoardModel(name);
        EXPECT_NE(model, nullptr) << name;
        return *model;
    }
    // One detection pass, as timer 1000 runs it on the UI thread.
    void Pass() {
        auto lock = uiLock.Take();
        core->OnTimer(app::kDetectionTimerId);
    }
    int Balloons(const std::string& text) const { return log.Count("Balloon " + text); }
    // Reports written to `board` whose first bytes are `prefix`.
    int WrittenWith(device::sim::DeviceId board, std::vector<std::uint8_t> prefix) const {
        int n = 0;
        for (const auto& w : bus.Written(board))
            if (w.bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), w.bytes.begin())) ++n;
        return n;
    }
    // Writes a catalogue of the one model, plugs a board of it, runs the
    // detection pass and waits until the board is connected and read.
    device::sim::DeviceId PlugConnected(std::string_view modelName, const std::array<std::uint8_t, 12>& boardId = {}) {
        const auto& model = Model(modelName);
        WriteCatalogue({&model});
        const device::sim::DeviceId board = bus.PlugBoard(model, boardId);
        Pass();
        EXPECT_TRUE(WaitConnected());
        return board;
    }
    // Waits until the board answered the information request (the ready
    // steps ran) and both readers are inside their loops.
    bool WaitConnected(int readers = 2) {
        return WaitUntil([&] { return Balloons("Tavlo Connected!") >= 2 && core->Link().ActiveReaders() == readers; });
    }

    TempDir dir;
    SafeLog log;
    Log uiOnlyLog;  // services that only the UI thread touches
    device::sim::SimulatedBus bus;
    UiThreadLock uiLock;
    LinkUi ui{log, uiLock};
    FakeNotices notices{uiOnlyLog};
    LinkTray tray{log};
    FakeFiles files;
    FakeRegistry registry{uiOnlyLog};
    SteadyClock clock;
    FakeScreen screen;
    FakeOsVersion os;
    LinkHotkeyLibrary hotkeyLibrary;
    LinkNetShare netShare;
    LinkRawInput rawInput{log};
    LinkWindow window;
    FakeSettingDialog settingDialog{uiOnlyLog};
    LinkWireless wireless{log};
    LinkLauncher launcher{log};
    LinkCalibrationView calibrationView;
    RecordingSink sink;
    // The hotkeys' services (the record's own sink is replaced by `sink`;
    // hotkey tests put the record's hotkey tracker back).
    hotkeys::testing::LockedCapture capture;
    hotkeys::testing::LockedInput input;
    hotkeys::testing::LockedProfiles profiles;
    std::unique_ptr<app::CDriverCore> core;
};

}  // namespace qx::test
