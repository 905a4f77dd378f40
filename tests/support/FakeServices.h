// Fakes of the services the driver core uses. Every fake notes what it was
// asked in one shared log, so that a test can check the order of steps
// across services.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/CompanionLibraries.h"
#include "app/DriverCore.h"
#include "app/MainWindow.h"
#include "dialogs/SettingDialogModel.h"
#include "support/HotkeyFakes.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Notices.h"
#include "platform/OsVersion.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/TrayIcon.h"
#include "platform/UiThread.h"
#include "support/Narrow.h"

namespace qx::test {

using Log = std::vector<std::string>;

// Makes an HID device object look open (on a handle no bus knows), as the
// shell sees a connected board.
inline void MarkOpen(device::CHIDDevice& device) {
    device.m_hDevice = 1;
    device.m_bOpened = true;
}

// Distinct fake handle values.
inline platform::IconHandle FakeHandle(std::uintptr_t n) { return reinterpret_cast<platform::IconHandle>(n); }

class FakeUiThread : public platform::IUiThread {
public:
    explicit FakeUiThread(Log& log) : m_log(log) {}
    struct Message {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        posted.push_back({message, wParam, lParam});
        m_log.push_back("Post " + std::to_string(message) + " " + std::to_string(wParam));
        return true;
    }
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t) override {
        m_log.push_back("Send " + std::to_string(message) + " " + std::to_string(wParam));
        return 0;
    }
    void SetTimer(unsigned id, unsigned periodMs) override {
        m_log.push_back("SetTimer " + std::to_string(id) + " " + std::to_string(periodMs));
    }
    void KillTimer(unsigned id) override { m_log.push_back("KillTimer " + std::to_string(id)); }
    void PostQuit(int exitCode) override { m_log.push_back("PostQuit " + std::to_string(exitCode)); }

    std::vector<Message> posted;

private:
    Log& m_log;
};

class FakeNotices : public platform::INotices {
public:
    explicit FakeNotices(Log& log) : m_log(log) {}
    void ShowMessage(std::u16string_view text, std::u16string_view caption) override {
        m_log.push_back("Message " + Narrow(caption) + ": " + Narrow(text));
    }
    // Takes the next of `answers` (No when none is left).
    bool AskYesNo(std::u16string_view text, std::u16string_view caption) override {
        m_log.push_back("Ask " + Narrow(caption) + ": " + Narrow(text));
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<bool> answers;

private:
    Log& m_log;
};

class FakeTray : public platform::ITrayIcon {
public:
    explicit FakeTray(Log& log) : m_log(log) {}
    bool Add(const platform::TrayIconRecord& record) override {
        records.push_back(record);
        m_log.push_back("TrayAdd");
        return true;
    }
    bool Modify(const platform::TrayIconRecord& record) override {
        records.push_back(record);
        m_log.push_back("TrayModify");
        return true;
    }
    void Delete() override { m_log.push_back("TrayDelete"); }

    std::vector<platform::TrayIconRecord> records;

private:
    Log& m_log;
};

class FakeFiles : public platform::IFiles {
public:
    std::u16string ModulePath() override { return modulePath; }
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        const auto it = files.find(std::u16string(path));
        if (it == files.end()) return std::nullopt;
        return it->second.substr(0, maxBytes);
    }
    bool Exists(std::u16string_view path) override {
        return !path.empty() && (existing.count(std::u16string(path)) || files.count(std::u16string(path)));
    }
    std::vector<platform::FileEntry> ListFiles(std::u16string_view folder, std::u16string_view pattern) override {
        listed.emplace_back(folder, pattern);
        return listing;
    }
    std::optional<platform::FileVersion> GetFileVersion(std::u16string_view path) override {
        versionAskedFor = path;
        return version;
    }

    // "\qx\QXHotkey.exe" with the separator of the platform the test runs on.
    std::u16string modulePath = platform::InFolder(u"", u"\\qx\\QXHotkey.exe");
    std::map<std::u16string, std::string> files;
    std::set<std::u16string> existing;
    std::vector<platform::FileEntry> listing;
    std::vector<std::pair<std::u16string, std::u16string>> listed;
    std::optional<platform::FileVersion> version;
    std::u16string versionAskedFor;
};

class FakeRegistry : public platform::IRegistry {
public:
    explicit FakeRegistry(Log& log) : m_log(log) {}
    platform::RunKeyResult SetRunValue(std::u16string_view name, std::u16string_view data) override {
        m_log.push_back("SetRunValue " + Narrow(name));
        if (!bRunKeyAvailable) return platform::RunKeyResult::kKeyUnavailable;
        runValues[std::u16string(name)] = data;
        return platform::RunKeyResult::kDone;
    }
    platform::RunKeyResult DeleteRunValue(std::u16string_view name) override {
        m_log.push_back("DeleteRunValue " + Narrow(name));
        if (!bRunKeyAvailable) return platform::RunKeyResult::kKeyUnavailable;
        runValues.erase(std::u16string(name));
        return platform::RunKeyResult::kDone;
    }
    std::optional<std::u16string> ReadAppPath(std::u16string_view program, std::u16string_view valueName) override {
        const auto it = appPaths.find(std::u16string(program) + u"|" + std::u16string(valueName));
        if (it == appPaths.end()) return std::nullopt;
        return it->second;
    }

    bool bRunKeyAvailable = true;
    std::map<std::u16string, std::u16string> runValues;
    std::map<std::u16string, std::u16string> appPaths;  // "program|value" -> text

private:
    Log& m_log;
};

class FakeClock : public platform::IClock {
public:
    explicit FakeClock(Log& log) : m_log(log) {}
    std::uint32_t TickCount() override { return tick; }
    void Sleep(std::uint32_t ms) override {
        m_log.push_back("Sleep " + std::to_string(ms));
        tick += ms;
    }
    std::uint32_t tick = 5000;

private:
    Log& m_log;
};

class FakeScreen : public platform::IScreen {
public:
    platform::ScreenSize PrimaryScreenSize() override { return size; }
    platform::ScreenSize size{1024, 768};
};

class FakeOsVersion : public platform::IOsVersion {
public:
    platform::OsVersionInfo Query() override { return version; }
    platform::OsVersionInfo version{6, 2, 9200, true, false};  // what Windows 10 tells such a program
};

class FakeHotkeyLibrary : public app::IHotkeyLibrary {
public:
    explicit FakeHotkeyLibrary(Log& log) : m_log(log) {}
    void SetMainRegKey(std::u16string_view key) override { m_log.push_back("SetMainRegKey " + Narrow(key)); }
    std::optional<std::u16string> QueryRegKey(std::u16string_view name, std::u16string_view section, int family,
                                              std::size_t room) override {
        queries.push_back({Narrow(section) + "/" + Narrow(name), family, room});
        const auto it = values.find(Key(section, name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void WriteRegKey(std::u16string_view name, std::u16string_view text, std::u16string_view section) override {
        m_log.push_back("WriteRegKey " + Narrow(section) + "/" + Narrow(name) + "=" + Narrow(text));
        values[Key(section, name)] = text;
    }
    void SetHotkeSizeInfo(hotkeys::CHotkeyLayout& given) override {
        m_log.push_back("SetHotkeSizeInfo");
        layout = given;
    }
    void GetHotkeSizeInfo(hotkeys::CHotkeyLayout& out) override { out = layout; }
    // As the library does: a call while the dialog is open only brings it
    // to the front; otherwise `user` plays the dialog (it may change the
    // library's layout) and its answer is OK or Cancel.
    bool ShowSettingDlg(std::u16string_view languageFile, int family) override {
        m_log.push_back("ShowSettingDlg " + Narrow(languageFile) + " " + std::to_string(family));
        if (bDialogOpen) return false;
        bDialogOpen = true;
        const bool ok = user ? user(layout) : false;
        bDialogOpen = false;
        return ok;
    }
    bool IsSettingDlgOpen() override { return bDialogOpen; }
    void BringSettingDlgToFront() override { m_log.push_back("BringSettingDlgToFront"); }

    static std::u16string Key(std::u16string_view section, std::u16string_view name) {
        return std::u16string(section) + u"/" + std::u16string(name);
    }
    void Set(std::u16string_view section, std::u16string_view name, std::u16string_view text) {
        values[Key(section, name)] = text;
    }
    std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view name) const {
        const auto it = values.find(Key(section, name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }

    struct Query {
        std::string what;
        int family;
        std::size_t room;
    };
    std::vector<Query> queries;
    std::map<std::u16string, std::u16string> values;
    // The library's layout, and what the user does in its dialog.
    hotkeys::CHotkeyLayout layout{};
    bool bDialogOpen = false;
    std::function<bool(hotkeys::CHotkeyLayout&)> user;

private:
    Log& m_log;
};

class FakeNetShare : public app::INetShareLibrary {
public:
    explicit FakeNetShare(Log& log) : m_log(log) {}
    void SetDriverHwnd(platform::WindowHandle, float givenValue, int givenFlag) override {
        m_log.push_back("SetDriverHwnd");
        value = givenValue;
        flag = givenFlag;
    }
    float value = 0;
    int flag = 0;

private:
    Log& m_log;
};

class FakeRawInput : public app::IRawInputLibrary {
public:
    explicit FakeRawInput(Log& log) : m_log(log) {}
    platform::WindowHandle StartLibrary(app::RawReportCallbackFn givenCallback, unsigned* message) override {
        m_log.push_back("StartLibrary");
        callback = givenCallback;
        if (message) *message = 0xC123;
        return window;
    }
    void ShutdownLibrary() override { m_log.push_back("ShutdownLibrary"); }
    app::RawReportCallbackFn callback = nullptr;
    platform::WindowHandle window = FakeHandle(0x77);

private:
    Log& m_log;
};

class FakeMainWindow : public app::IMainWindow {
public:
    explicit FakeMainWindow(Log& log) : m_log(log) {}
    platform::WindowHandle Handle() override { return FakeHandle(0x10); }
    platform::IconHandle LoadIconFile(std::u16string_view path) override {
        const std::string name = Narrow(path.substr(path.find_last_of(u"\\/") + 1));
        m_log.push_back("LoadIcon " + name);
        if (missingIcons.count(name)) return nullptr;
        return FakeHandle(0x100 + (nextIcon++));
    }
    void DestroyIcon(platform::IconHandle icon) override {
        m_log.push_back("DestroyIcon " + std::to_string(reinterpret_cast<std::uintptr_t>(icon)));
    }
    void SetWindowIcons(platform::IconHandle icon) override {
        m_log.push_back("SetWindowIcons " + std::to_string(reinterpret_cast<std::uintptr_t>(icon)));
    }
    void HideFromScreenAndTaskbar() override { m_log.push_back("Hide"); }
    platform::NotifyHandle RegisterBoardNotification() override {
        m_log.push_back("RegisterBoardNotification");
        return notify;
    }
    void UnregisterBoardNotification(platform::NotifyHandle) override { m_log.push_back("UnregisterBoardNotification"); }
    void EnableBoardButtons(bool enable) override {
        m_bButtonsEnabled = enable;
        m_log.push_back(std::string("EnableBoardButtons ") + (enable ? "1" : "0"));
    }
    bool IsCalibrationButtonEnabled() override { return m_bButtonsEnabled; }
    void CreateCalibrationWindow() override { m_log.push_back("CreateCalibrationWindow"); }

    std::set<std::string> missingIcons;
    platform::NotifyHandle notify = FakeHandle(0x20);
    bool m_bButtonsEnabled = false;

private:
    Log& m_log;
    std::uintptr_t nextIcon = 1;
};

class FakeSettingDialog : public dialogs::ISettingDialog {
public:
    explicit FakeSettingDialog(Log& log) : m_log(log) {}
    dialogs::CSettingDialogModel& Model() override { return model; }
    bool IsOpen() override { return bOpen; }
    void Show() override { m_log.push_back("SettingDialogShow"); }
    bool RunModal() override {
        m_log.push_back("SettingDialogRun");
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

// Every fake, wired into one set of services.
struct FakeDriverServices {
    Log log;
    FakeUiThread ui{log};
    FakeNotices notices{log};
    FakeTray tray{log};
    FakeFiles files;
    FakeRegistry registry{log};
    FakeClock clock{log};
    FakeScreen screen;
    FakeOsVersion os;
    FakeHotkeyLibrary hotkeyLibrary{log};
    FakeNetShare netShare{log};
    FakeRawInput rawInput{log};
    FakeMainWindow window{log};
    FakeSettingDialog settingDialog{log};
    hotkeys::testing::FakeCaptureLibrary capture;
    hotkeys::testing::RecordingInput input;
    hotkeys::testing::MemoryProfileFiles profiles;

    app::DriverServices Services() {
        return {ui, notices, tray, files, registry, clock, screen, os, hotkeyLibrary, netShare, rawInput, window,
                settingDialog};
    }
    // The layout file is read as text through `files`.
    app::HotkeyServices Hotkeys() { return {capture, input, profiles, nullptr}; }
};

}  // namespace qx::test
