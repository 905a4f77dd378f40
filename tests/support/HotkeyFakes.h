// Recording fakes of the hotkey services, and pen reports built by hand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/HotkeyServices.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UiThread.h"

namespace qx::hotkeys::testing {

class FakeCaptureLibrary final : public IHotkeyCaptureLibrary {
public:
    bool IsCalibrationingHotkey() override { return capturing; }
    void GetHotkeSizeInfo(CHotkeyLayout& layout) override { layout = libraryLayout; }
    void CalibrationHotkeyIndex(int index) override { indexes.push_back(index); }

    bool capturing = true;
    CHotkeyLayout libraryLayout{1, 2, 3, 4, 5, 60, 10, 7};
    std::vector<int> indexes;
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

    void KeyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override { keys.push_back({vk, scan, flags}); }
    void StartProgram(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                      int show) override {
        starts.push_back({std::u16string(verb), std::u16string(file), std::u16string(parameters), show});
    }
    void SetCursorPos(int x, int y) override { cursor.push_back({x, y}); }
    void RightButtonDown() override { ++rightDowns; }

    std::vector<Key> keys;
    std::vector<Start> starts;
    std::vector<std::pair<int, int>> cursor;
    int rightDowns = 0;
};

// Files in memory; a write can be made to fail half-way.
class MemoryProfileFiles final : public IProfileFiles {
public:
    std::u16string DocumentsFolder() override { return documents; }
    bool CreateFolder(std::u16string_view folder) override {
        folders.emplace_back(folder);
        return true;
    }
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        const auto it = files.find(std::u16string(path));
        if (it == files.end()) return std::nullopt;
        return it->second.substr(0, maxBytes);
    }
    bool WriteFileSafely(std::u16string_view path, std::string_view bytes) override {
        ++writes;
        if (failWrites) return false;  // the new file never takes the old one's place
        files[std::u16string(path)] = std::string(bytes);
        return true;
    }

    std::u16string documents = u"Documents";
    std::map<std::u16string, std::string> files;
    std::vector<std::u16string> folders;
    bool failWrites = false;
    int writes = 0;
};

// Where the profile files of MemoryProfileFiles land.
inline std::u16string ProfilePath(std::u16string_view name) {
    return platform::InFolder(u"", u"Documents\\QXHotkey\\" + std::u16string(name));
}

class FakeClock final : public platform::IClock {
public:
    std::uint32_t TickCount() override { return now; }
    void Sleep(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 100000;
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
