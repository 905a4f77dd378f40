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
#include "device/DeviceLink.h"
#include "device/sim/SimulatedBoard.h"
#include "platform/Paths.h"
#include "support/SteadyClock.h"
#include "support/TempDir.h"

namespace qx::test {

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

class LinkWireless : public device::IWirelessLibrary {
public:
    explicit LinkWireless(Log& log) : m_log(log) {}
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
    Log& m_log;
};

class LinkLauncher : public device::IProgramLauncher {
public:
    explicit LinkLauncher(Log& log) : m_log(log) {}
    bool Open(std::u16string_view path) override {
        m_log.Add("Open " + Narrow(path));
        return succeeds;
    }
    bool succeeds = true;

private:
    Log& m_log;
};

class LinkCalibrationView : public device::ICalibrationView {
public:
    bool IsVisible() override { return visible; }
    void Hide() override { visible = false; }
    std::atomic<bool> visible{false};
};

// The calibration screen as a run sees it, shown and hidden through the
// link's calibration view. Targets advance on the reader thread.
class LinkCalibrationScreen : public calibration::ICalibrationScreen {
public:
    explicit LinkCalibrationScreen(LinkCalibrationView& view) : m_view(view) {}
    void ShowForRun(const calibration::CalibPoints& targets, int count) override {
        m_targets = targets;
        m_count = count;
        current = 0;
        ++shows;
        m_view.visible = true;
    }
    void ShowTargetAgain(int slot, std::u16string_view) override {
        current = slot;
        m_repeating = true;
        ++repeats;
        m_view.visible = true;
    }
    void RestoreCursor() override { ++cursorShows; }
    void Hide() override { m_view.visible = false; }
    int CurrentTarget() const override { return current; }
    int AdvanceTarget() override {
        ++advances;
        if (!m_repeating.exchange(false) && ++current < m_count) return calibration::kMoreTargets;
        current = 0;
        m_view.visible = false;
        return calibration::kLastTargetDone;
    }
    calibration::CalibPoints Targets() const { return m_targets; }
    std::atomic<int> current{0};
    std::atomic<int> advances{0};
    std::atomic<int> shows{0};
    std::atomic<int> cursorShows{0};
    std::atomic<int> repeats{0};

private:
    LinkCalibrationView& m_view;
    std::atomic<bool> m_repeating{false};
    calibration::CalibPoints m_targets{};  // UI thread
    std::atomic<int> m_count{0};
};

// The profile dialogs end at once with what they are given (nullopt: Cancel).
class LinkProfileDialogs : public calibration::IProfileDialogs {
public:
    std::optional<std::u16string> AskProfileName(std::u16string_view) override { return name; }
    std::optional<std::u16string> SelectProfile(std::u16string_view, std::u16string_view, int, int) override {
        return selected;
    }
    std::optional<std::u16string> name;
    std::optional<std::u16string> selected;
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
class LinkFixture : public ::testing::Test, protected FakeServiceSet<SteadyClock> {
protected:
    LinkFixture() : LinkFixture(kWindows7) {}
    explicit LinkFixture(platform::OsVersionInfo version) {
        os.version = version;
        files.modulePath = platform::InFolder(Folder(), u"QXHotkey.exe");
        core = std::make_unique<app::CDriverCore>(Services(&calibrationScreen, &profileDialogs),
                                                  app::HotkeyServices{capture, input, profiles, nullptr});
        core->AttachDeviceLink({bus, wireless, launcher, calibrationView});
        core->SetContactSink(&sink);
        core->m_hIconConnect = kConnectIcon;
        core->m_hIconDisconnect = kDisconnectIcon;
        // The UI thread is the test's: WM_DEVICE_READY, which the link sends
        // and waits for, runs on the sender's thread under the UI lock; the
        // low-battery balloon a reader posts is shown as soon as the UI
        // thread is free.
        app::CDriverCore* driver = core.get();
        ui.onSend = [this, driver](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
            if (message != app::WM_DEVICE_READY || !m_bDeliver) return 0;
            auto lock = uiLock.Take();
            bool& inSent = UiThreadLock::InSentMessage();
            const bool outer = inSent;
            inSent = true;
            const std::intptr_t result = driver->OnDeviceReady(wParam, lParam);
            inSent = outer;
            return result;
        };
        ui.onPost = [this, driver](unsigned message, std::uintptr_t, std::intptr_t) {
            if (message != app::WM_LOW_BATTERY || !m_bDeliver) return;
            auto lock = uiLock.Take();
            driver->OnLowBatteryMessage();
        };
        window.inSentMessage = [] { return UiThreadLock::InSentMessage(); };
        capture.capturing = false;
        m_bDeliver = true;
    }
    ~LinkFixture() override {
        bus.SetRawInputSink(nullptr);
        if (core) core->Link().StopReaders();
        m_bDeliver = false;
        core.reset();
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
    // Pen reports the system reads for itself (a board whose data interface
    // the driver does not hold) reach the record through the raw-input
    // library's callback, as in the product.
    void DeliverRawInput() {
        bus.SetRawInputSink([](const std::uint8_t* report, std::size_t length) {
            std::vector<std::uint8_t> copy(report, report + length);
            app::RawReportCallback(copy.data(), static_cast<int>(copy.size()));
        });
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
    device::sim::SimulatedBus bus;
    UiThreadLock uiLock;
    LinkWireless wireless{log};
    LinkLauncher launcher{log};
    LinkCalibrationView calibrationView;
    LinkCalibrationScreen calibrationScreen{calibrationView};
    LinkProfileDialogs profileDialogs;
    RecordingSink sink;
    // The hotkeys' services (the record's own sink is replaced by `sink`;
    // hotkey tests put the record's hotkey tracker back).
    hotkeys::testing::FakeCaptureLibrary capture;
    hotkeys::testing::RecordingInput input;
    hotkeys::testing::MemoryProfileFiles profiles;
    std::unique_ptr<app::CDriverCore> core;

private:
    std::atomic<bool> m_bDeliver{false};  // messages reach the record
};

}  // namespace qx::test
