// Recording fakes of the hotkey services, and pen reports built by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/HotkeyServices.h"
#include "platform/Paths.h"
#include "platform/UiThread.h"

namespace qx::hotkeys::testing {

// Each fake keeps what it was asked under its own lock, so reader threads
// may call it while the test looks through the accessors.
class FakeCaptureLibrary final : public IHotkeyCaptureLibrary {
public:
    bool IsCalibrationingHotkey() override { return capturing; }
    void GetHotkeSizeInfo(CHotkeyLayout& layout) override { layout = libraryLayout; }
    void CalibrationHotkeyIndex(int index) override {
        std::lock_guard lock(m_mutex);
        m_indexes.push_back(index);
    }
    std::vector<int> Indexes() const {
        std::lock_guard lock(m_mutex);
        return m_indexes;
    }

    std::atomic<bool> capturing{true};
    // The layout the library's dialog holds. Set before readers run.
    CHotkeyLayout libraryLayout{1, 2, 3, 4, 5, 60, 10, 7};

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_indexes;
};

class RecordingInput final : public IInputActions {
public:
    struct Key {
        std::uint8_t vk, scan;
        std::uint32_t flags;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Start {
        std::u16string verb, file, parameters;
        int show;
        friend bool operator==(const Start&, const Start&) = default;
    };

    void KeyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        std::lock_guard lock(m_mutex);
        m_keys.push_back({vk, scan, flags});
    }
    void StartProgram(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                      int show) override {
        std::lock_guard lock(m_mutex);
        m_starts.push_back({std::u16string(verb), std::u16string(file), std::u16string(parameters), show});
    }
    void SetCursorPos(int x, int y) override {
        std::lock_guard lock(m_mutex);
        m_cursor.push_back({x, y});
    }
    void RightButtonDown() override { ++m_rightDowns; }

    std::vector<Key> Keys() const {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }
    std::vector<Start> Starts() const {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    // The automation commands started (their parameters).
    std::vector<std::u16string> Commands() const {
        std::vector<std::u16string> out;
        for (const Start& s : Starts()) out.push_back(s.parameters);
        return out;
    }
    std::vector<std::pair<int, int>> Cursor() const {
        std::lock_guard lock(m_mutex);
        return m_cursor;
    }
    int RightDowns() const { return m_rightDowns; }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_keys.clear();
        m_starts.clear();
        m_cursor.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Key> m_keys;
    std::vector<Start> m_starts;
    std::vector<std::pair<int, int>> m_cursor;
    std::atomic<int> m_rightDowns{0};
};

// Where the profile files of MemoryProfileFiles land.
inline std::u16string ProfilePath(std::u16string_view name) {
    return platform::InFolder(u"", u"Documents\\QXHotkey\\" + std::u16string(name));
}

// Files in memory; a write can be made to fail half-way.
class MemoryProfileFiles final : public IProfileFiles {
public:
    std::u16string DocumentsFolder() override {
        std::lock_guard lock(m_mutex);
        return m_documents;
    }
    bool CreateFolder(std::u16string_view folder) override {
        std::lock_guard lock(m_mutex);
        m_folders.emplace_back(folder);
        return true;
    }
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(std::u16string(path));
        if (it == m_files.end()) return std::nullopt;
        return it->second.substr(0, maxBytes);
    }
    bool WriteFileSafely(std::u16string_view path, std::string_view bytes) override {
        ++writes;
        if (failWrites) return false;  // the new file never takes the old one's place
        std::lock_guard lock(m_mutex);
        m_files[std::u16string(path)] = std::string(bytes);
        return true;
    }

    // The profile `name` (in the profile folder), or nullopt.
    std::optional<std::string> File(std::u16string_view name) { return ReadFile(ProfilePath(name), 1 << 20); }
    void Put(std::u16string_view name, std::string bytes) {
        std::lock_guard lock(m_mutex);
        m_files[ProfilePath(name)] = std::move(bytes);
    }
    std::vector<std::u16string> Folders() const {
        std::lock_guard lock(m_mutex);
        return m_folders;
    }
    // Every file by its full path (a copy), and changes to it by path.
    std::map<std::u16string, std::string> Files() const {
        std::lock_guard lock(m_mutex);
        return m_files;
    }
    void PutAt(const std::u16string& path, std::string bytes) {
        std::lock_guard lock(m_mutex);
        m_files[path] = std::move(bytes);
    }
    void EraseAt(const std::u16string& path) {
        std::lock_guard lock(m_mutex);
        m_files.erase(path);
    }
    void ClearFiles() {
        std::lock_guard lock(m_mutex);
        m_files.clear();
    }
    // No documents folder.
    void LoseDocuments() {
        std::lock_guard lock(m_mutex);
        m_documents.clear();
    }

    std::atomic<bool> failWrites{false};
    std::atomic<int> writes{0};

private:
    mutable std::mutex m_mutex;
    std::u16string m_documents = u"Documents";
    std::map<std::u16string, std::string> m_files;
    std::vector<std::u16string> m_folders;
};

class RecordingUi final : public platform::IUiThread {
public:
    bool Post(unsigned, std::uintptr_t, std::intptr_t) override { return true; }
    std::intptr_t Send(unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    void SetTimer(unsigned, unsigned) override {}
    void KillTimer(unsigned id) override { killed.push_back(id); }
    void PostQuit(int) override {}
    std::vector<unsigned> killed;
};

// Reports as the boards send them (byte 0 the report id).
inline void PutU16(std::vector<std::uint8_t>& r, std::size_t at, int value) {
    r[at] = static_cast<std::uint8_t>(value & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// YL board, not 0xD214/0xD215: x at 2, y at 4, pen down while byte 6 & 0x1F.
inline std::vector<std::uint8_t> YlReport(int x, int y, bool down) {
    std::vector<std::uint8_t> r(16, 0);
    r[0] = 0x02;
    r[1] = 0x01;
    PutU16(r, 2, x);
    PutU16(r, 4, y);
    r[6] = down ? 0x01 : 0x00;
    return r;
}

// ZN report: state at 1 (7 down, 4 up), contact id 1 at 2, the position at
// 3/5, again at 14/16 (firmware 40 and newer) and in the first slot of a
// multi-contact report (id at 26, position at 27/29).
inline std::vector<std::uint8_t> ZnReport(int x, int y, bool down) {
    std::vector<std::uint8_t> r(64, 0);
    r[0] = 0x01;
    r[1] = down ? 7 : 4;
    r[2] = 1;
    for (std::size_t at : {3u, 14u, 27u}) {
        PutU16(r, at, x);
        PutU16(r, at + 2, y);
    }
    r[26] = 1;
    return r;
}

}  // namespace qx::hotkeys::testing
