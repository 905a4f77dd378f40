// The hotkey fakes of HotkeyFakes.h behind one lock each, for tests where
// reader threads call them while the test thread looks.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/HotkeyFakes.h"

namespace qx::hotkeys::testing {

// Each call that reaches the inner FakeCaptureLibrary holds `m`, so calls from reader threads and
// reads from the test thread never overlap on the inner fake.
class LockedCapture final : public IHotkeyCaptureLibrary {
public:
    // Reads the atomic flag without taking the lock, so the test thread can flip `capturing` at
    // any time, even while another call holds `m`.
    bool IsCalibrationingHotkey() override { return capturing; }
    void GetHotkeSizeInfo(CHotkeyLayout& layout) override {
        std::lock_guard lock(m);
        inner.GetHotkeSizeInfo(layout);
    }
    void CalibrationHotkeyIndex(int index) override {
        std::lock_guard lock(m);
        inner.CalibrationHotkeyIndex(index);
    }
    // Returns a copy of the inner fake's indexes taken under the lock, so the test can inspect it
    // while reader threads keep calling in.
    std::vector<int> Indexes() {
        std::lock_guard lock(m);
        return inner.indexes;
    }
    std::atomic<bool> capturing{false};

private:
    std::mutex m;
    FakeCaptureLibrary inner;
};

class LockedInput final : public IInputActions {
public:
    void KeyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        std::lock_guard lock(m);
        inner.KeyEvent(vk, scan, flags);
    }
    void StartProgram(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                      int show) override {
        std::lock_guard lock(m);
        inner.StartProgram(verb, file, parameters, show);
    }
    void SetCursorPos(int x, int y) override {
        std::lock_guard lock(m);
        inner.SetCursorPos(x, y);
    }
    void RightButtonDown() override {
        std::lock_guard lock(m);
        inner.RightButtonDown();
    }
    // Copies the parameters of each recorded program start into a fresh vector under the lock,
    // keeping the order of the starts.
    std::vector<std::u16string> Commands() {
        std::lock_guard lock(m);
        std::vector<std::u16string> out;
        for (const auto& s : inner.starts) out.push_back(s.parameters);
        return out;
    }
    // Gives only the number of keys the inner fake recorded, read under the lock.
    std::size_t Keys() {
        std::lock_guard lock(m);
        return inner.keys.size();
    }

private:
    std::mutex m;
    RecordingInput inner;
};

class LockedProfiles final : public IProfileFiles {
public:
    // These two return fixed answers and touch no state, so they take no lock.
    std::u16string DocumentsFolder() override { return u"Documents"; }
    bool CreateFolder(std::u16string_view) override { return true; }
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        std::lock_guard lock(m);
        return inner.ReadFile(path, maxBytes);
    }
    bool WriteFileSafely(std::u16string_view path, std::string_view bytes) override {
        std::lock_guard lock(m);
        return inner.WriteFileSafely(path, bytes);
    }
    // Reads through the locked ReadFile, at ProfilePath(name) with a 1000-byte cap, and takes no
    // lock of its own, because locking `m` here as well would lock a non-recursive std::mutex
    // twice.
    std::optional<std::string> File(std::u16string_view name) { return ReadFile(ProfilePath(name), 1000); }
    // Seeds a profile straight into the inner fake's file map under the lock, at the same
    // ProfilePath key that File reads.
    void Put(std::u16string_view name, std::string bytes) {
        std::lock_guard lock(m);
        inner.files[ProfilePath(name)] = std::move(bytes);
    }

private:
    std::mutex m;
    MemoryProfileFiles inner;
};

}  // namespace qx::hotkeys::testing
