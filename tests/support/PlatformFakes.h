// Fakes of the operating-system services of platform/: the one set every
// test uses. Each notes what it was asked in one shared log, so that a test
// can check the order of steps across services; the log and whatever a fake
// records while threads run are under locks. Fields a test sets (files,
// values, sizes) are set before the code under test runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Notices.h"
#include "platform/OsVersion.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/TrayIcon.h"
#include "platform/UiThread.h"
#include "support/Log.h"
#include "support/ManualClock.h"
#include "support/Narrow.h"

namespace qx::test {

// Distinct fake handle values.
inline platform::IconHandle FakeHandle(std::uintptr_t n) { return reinterpret_cast<platform::IconHandle>(n); }

// The UI thread: what is posted and sent is logged ("Post M W", "Send M W")
// and kept. A test that runs a UI thread of its own hands messages on to it
// through `onPost` and `onSend` (set before any thread posts).
class FakeUiThread : public platform::IUiThread {
public:
    explicit FakeUiThread(Log& log) : m_log(log) {}
    struct Message {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({message, wParam, lParam});
        }
        m_log.Add("Post " + std::to_string(message) + " " + std::to_string(wParam));
        if (onPost) onPost(message, wParam, lParam);
        return true;
    }
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        m_log.Add("Send " + std::to_string(message) + " " + std::to_string(wParam));
        return onSend ? onSend(message, wParam, lParam) : 0;
    }
    void SetTimer(unsigned id, unsigned periodMs) override {
        m_log.Add("SetTimer " + std::to_string(id) + " " + std::to_string(periodMs));
    }
    void KillTimer(unsigned id) override { m_log.Add("KillTimer " + std::to_string(id)); }
    void PostQuit(int exitCode) override { m_log.Add("PostQuit " + std::to_string(exitCode)); }

    std::vector<Message> Posted() const {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    void ClearPosted() {
        std::lock_guard lock(m_mutex);
        m_posted.clear();
    }
    std::function<void(unsigned, std::uintptr_t, std::intptr_t)> onPost;
    std::function<std::intptr_t(unsigned, std::uintptr_t, std::intptr_t)> onSend;

private:
    Log& m_log;
    mutable std::mutex m_mutex;
    std::vector<Message> m_posted;
};

class FakeNotices : public platform::INotices {
public:
    explicit FakeNotices(Log& log) : m_log(log) {}
    void ShowMessage(std::u16string_view text, std::u16string_view caption) override {
        m_log.Add("Message " + Narrow(caption) + ": " + Narrow(text));
    }
    // Takes the next of `answers` (No when none is left).
    bool AskYesNo(std::u16string_view text, std::u16string_view caption) override {
        m_log.Add("Ask " + Narrow(caption) + ": " + Narrow(text));
        std::lock_guard lock(m_mutex);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<bool> answers;  // under the fake's lock once the code runs

private:
    Log& m_log;
    std::mutex m_mutex;
};

// Logs "TrayAdd", "TrayModify", and "Balloon TEXT" for a change that shows
// a balloon; keeps every record and the icon shown last.
class FakeTray : public platform::ITrayIcon {
public:
    explicit FakeTray(Log& log) : m_log(log) {}
    bool Add(const platform::TrayIconRecord& record) override {
        Keep(record);
        m_log.Add("TrayAdd");
        return true;
    }
    bool Modify(const platform::TrayIconRecord& record) override {
        Keep(record);
        m_log.Add(record.bBalloon ? "Balloon " + Narrow(record.balloonText) : std::string("TrayModify"));
        return true;
    }
    void Delete() override { m_log.Add("TrayDelete"); }

    std::vector<platform::TrayIconRecord> Records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    void ClearRecords() {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }
    std::atomic<platform::IconHandle> icon{nullptr};  // the icon shown last

private:
    void Keep(const platform::TrayIconRecord& record) {
        {
            std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        }
        icon = record.icon;
    }
    Log& m_log;
    mutable std::mutex m_mutex;
    std::vector<platform::TrayIconRecord> m_records;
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
        m_log.Add("SetRunValue " + Narrow(name));
        if (!bRunKeyAvailable) return platform::RunKeyResult::kKeyUnavailable;
        runValues[std::u16string(name)] = data;
        return platform::RunKeyResult::kDone;
    }
    platform::RunKeyResult DeleteRunValue(std::u16string_view name) override {
        m_log.Add("DeleteRunValue " + Narrow(name));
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

}  // namespace qx::test
