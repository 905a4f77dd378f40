// Fakes of the services the driver core uses: the platform fakes, and the
// companion libraries, the main window and the settings dialog. The one set
// every test uses; what a fake records while threads run is under a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/CompanionLibraries.h"
#include "app/DriverCore.h"
#include "app/MainWindow.h"
#include "dialogs/SettingDialogModel.h"
#include "support/HotkeyFakes.h"
#include "support/PlatformFakes.h"

namespace qx::test {

// Makes an HID device object look open (on a handle no bus knows), as the
// shell sees a connected board.
inline void MarkOpen(device::CHIDDevice& device) {
    device.m_hDevice = 1;
    device.m_bOpened = true;
}

// The hotkey library's settings store and its hotkey dialog.
class FakeHotkeyLibrary : public app::IHotkeyLibrary {
public:
    explicit FakeHotkeyLibrary(Log& log) : m_log(log) {}
    void SetMainRegKey(std::u16string_view key) override { m_log.Add("SetMainRegKey " + Narrow(key)); }
    std::optional<std::u16string> QueryRegKey(std::u16string_view name, std::u16string_view section, int family,
                                              std::size_t room) override {
        std::lock_guard lock(m_mutex);
        m_queries.push_back({Narrow(section) + "/" + Narrow(name), family, room});
        const auto it = m_values.find(Key(section, name));
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    void WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) override {
        m_log.Add("WriteRegKey " + Narrow(section) + "/" + Narrow(name) + "=" + Narrow(text));
        std::lock_guard lock(m_mutex);
        m_values[Key(section, name)] = text;
    }
    void SetHotkeSizeInfo(hotkeys::CHotkeyLayout& given) override {
        m_log.Add("SetHotkeSizeInfo");
        layout = given;
    }
    void GetHotkeSizeInfo(hotkeys::CHotkeyLayout& out) override { out = layout; }
    // As the library does: a call while the dialog is open only brings it
    // to the front; otherwise `user` plays the dialog (it may change the
    // library's layout) and its answer is OK or Cancel. UI thread.
    bool ShowSettingDlg(std::u16string_view languageFile, int family) override {
        m_log.Add("ShowSettingDlg " + Narrow(languageFile) + " " + std::to_string(family));
        if (bDialogOpen) return false;
        bDialogOpen = true;
        const bool ok = user ? user(layout) : false;
        bDialogOpen = false;
        return ok;
    }
    bool IsSettingDlgOpen() override { return bDialogOpen; }
    void BringSettingDlgToFront() override { m_log.Add("BringSettingDlgToFront"); }

    static std::u16string Key(std::u16string_view section, std::u16string_view name) {
        return std::u16string(section) + u"/" + std::u16string(name);
    }
    void Set(std::u16string_view section, std::u16string_view name, std::u16string_view text) {
        std::lock_guard lock(m_mutex);
        m_values[Key(section, name)] = text;
    }
    std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view name) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(Key(section, name));
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }

    struct Query {
        std::string what;
        int family;
        std::size_t room;
    };
    std::vector<Query> Queries() const {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }
    // Forgets the queries and the values.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_queries.clear();
        m_values.clear();
    }
    // The library's layout, and what the user does in its dialog.
    hotkeys::CHotkeyLayout layout{};
    bool bDialogOpen = false;
    std::function<bool(hotkeys::CHotkeyLayout&)> user;

private:
    Log& m_log;
    mutable std::mutex m_mutex;
    std::vector<Query> m_queries;
    std::map<std::u16string, std::u16string> m_values;
};

class FakeNetShare : public app::INetShareLibrary {
public:
    explicit FakeNetShare(Log& log) : m_log(log) {}
    void SetDriverHwnd(platform::WindowHandle, float givenValue, int givenFlag) override {
        m_log.Add("SetDriverHwnd");
        value = givenValue;
        flag = givenFlag;
    }
    bool IsSoftwareCalibrationHotkey() override { return paused; }
    float value = 0;
    int flag = 0;
    std::atomic<bool> paused{false};  // the sibling asks the data reader to rest

private:
    Log& m_log;
};

class FakeRawInput : public app::IRawInputLibrary {
public:
    explicit FakeRawInput(Log& log) : m_log(log) {}
    platform::WindowHandle StartLibrary(app::RawReportCallbackFn givenCallback, unsigned* message) override {
        m_log.Add("StartLibrary");
        callback = givenCallback;
        if (message) *message = 0xC123;
        return window;
    }
    void ShutdownLibrary() override { m_log.Add("ShutdownLibrary"); }
    void RegisterRawInput(std::uint16_t vendorId, std::uint16_t productId) override {
        m_log.Add("RegisterRawInput " + std::to_string(vendorId) + " " + std::to_string(productId));
    }
    void SendRefresh(platform::WindowHandle, unsigned message) override {
        m_log.Add("SendRefresh " + std::to_string(message));
    }
    std::atomic<app::RawReportCallbackFn> callback{nullptr};
    platform::WindowHandle window = FakeHandle(0x77);

private:
    Log& m_log;
};

// The main window. Its buttons belong to the UI thread (the thread that
// made the fake, or one running a message sent to it, `inSentMessage`):
// calls from elsewhere are counted. With `gate` set, an enabling call off
// that thread waits until it is opened (`gateReached` tells it came).
class FakeMainWindow : public app::IMainWindow {
public:
    explicit FakeMainWindow(Log& log) : m_log(log) {}
    platform::WindowHandle Handle() override { return FakeHandle(0x10); }
    platform::IconHandle LoadIconFile(std::u16string_view path) override {
        const std::string name = Narrow(path.substr(path.find_last_of(u"\\/") + 1));
        m_log.Add("LoadIcon " + name);
        if (missingIcons.count(name)) return nullptr;
        return FakeHandle(0x100 + (nextIcon++));
    }
    void DestroyIcon(platform::IconHandle icon) override {
        m_log.Add("DestroyIcon " + std::to_string(reinterpret_cast<std::uintptr_t>(icon)));
    }
    void SetWindowIcons(platform::IconHandle icon) override {
        m_log.Add("SetWindowIcons " + std::to_string(reinterpret_cast<std::uintptr_t>(icon)));
    }
    void HideFromScreenAndTaskbar() override { m_log.Add("Hide"); }
    platform::NotifyHandle RegisterBoardNotification() override {
        m_log.Add("RegisterBoardNotification");
        return notify;
    }
    void UnregisterBoardNotification(platform::NotifyHandle) override { m_log.Add("UnregisterBoardNotification"); }
    void EnableBoardButtons(bool enable) override {
        const bool offUi = std::this_thread::get_id() != uiThread;
        if (offUi && !(inSentMessage && inSentMessage())) ++offUiThread;
        if (enable && gate && offUi) {
            gateReached = true;
            while (gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_bButtonsEnabled = enable;
        m_log.Add(std::string("EnableBoardButtons ") + (enable ? "1" : "0"));
    }
    bool IsCalibrationButtonEnabled() override { return m_bButtonsEnabled; }
    void CreateCalibrationWindow() override { m_log.Add("CreateCalibrationWindow"); }

    std::set<std::string> missingIcons;
    platform::NotifyHandle notify = FakeHandle(0x20);
    std::atomic<bool> m_bButtonsEnabled{false};
    std::atomic<int> offUiThread{0};
    std::atomic<bool> gate{false};
    std::atomic<bool> gateReached{false};
    const std::thread::id uiThread = std::this_thread::get_id();
    bool (*inSentMessage)() = nullptr;

private:
    Log& m_log;
    std::atomic<std::uintptr_t> nextIcon{1};
};

class FakeSettingDialog : public dialogs::ISettingDialog {
public:
    explicit FakeSettingDialog(Log& log) : m_log(log) {}
    dialogs::CSettingDialogModel& Model() override { return model; }
    bool IsOpen() override { return bOpen; }
    void Show() override { m_log.Add("SettingDialogShow"); }
    bool RunModal() override {
        m_log.Add("SettingDialogRun");
        seenOnRun = model;
        return user ? user(model) : false;
    }

    dialogs::CSettingDialogModel model;
    dialogs::CSettingDialogModel seenOnRun;
    bool bOpen = false;
    // What the user does with the dialog; returns true for OK.
    std::function<bool(dialogs::CSettingDialogModel&)> user;

private:
    Log& m_log;
};

// Every fake of the driver record's services over one log, with the clock
// the test needs: a manual clock that starts at 5000 and logs its sleeps,
// or the steady clock of the tests that run real threads.
template <class Clock>
struct FakeServiceSet {
    Log log;
    FakeUiThread ui{log};
    FakeNotices notices{log};
    FakeTray tray{log};
    FakeFiles files;
    FakeRegistry registry{log};
    Clock clock = NewClock();
    FakeScreen screen;
    FakeOsVersion os;
    FakeHotkeyLibrary hotkeyLibrary{log};
    FakeNetShare netShare{log};
    FakeRawInput rawInput{log};
    FakeMainWindow window{log};
    FakeSettingDialog settingDialog{log};

    app::DriverServices Services(calibration::ICalibrationScreen* calibrationScreen = nullptr,
                                 calibration::IProfileDialogs* profileDialogs = nullptr) {
        return {ui,       notices,  tray,   files,         registry,          clock,         screen,
                os,       hotkeyLibrary, netShare, rawInput, window,         settingDialog, calibrationScreen,
                profileDialogs};
    }

private:
    Clock NewClock() {
        if constexpr (std::is_same_v<Clock, ManualClock>)
            return ManualClock{5000, &log};
        else
            return Clock{};
    }
};

// Every fake, wired into one set of services, with the hotkeys' own.
struct FakeDriverServices : FakeServiceSet<ManualClock> {
    hotkeys::testing::FakeCaptureLibrary capture;
    hotkeys::testing::RecordingInput input;
    hotkeys::testing::MemoryProfileFiles profiles;

    // The layout file is read as text through `files`.
    app::HotkeyServices Hotkeys() { return {capture, input, profiles, nullptr}; }
};

}  // namespace qx::test
