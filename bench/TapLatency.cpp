// Time from a pen report reaching the data reader to the hotkey's action
// being started: the driver record connects to a simulated board with a
// hotkey profile, and each round taps hotkey 1 ("Document AddPage") and
// waits until the action has started. The tap's release report is what
// fires, so a round's time is the data reader's wake-up on that report, the
// decode, hit test and tracking, and the start of the action; printed as
// minimum, median and 99th percentile in microseconds.
//
//   build/bench/bench/tap_latency [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/SteadyClock.h"
#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "device/sim/SimulatedBoard.h"
#include "hotkeys/HotkeyProfile.h"
#include "hotkeys/HotkeyServices.h"
#include "platform/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reports that no hotkey calibration is running and ignores the layout and index calls.
class NoCapture final : public qx::hotkeys::IHotkeyCaptureLibrary {
public:
    bool IsCalibrationingHotkey() override { return false; }
    void GetHotkeSizeInfo(qx::hotkeys::CHotkeyLayout&) override {}
    void CalibrationHotkeyIndex(int) override {}
};

// Counts started programs; the reader thread writes, the main thread waits.
class StartCounter final : public qx::hotkeys::IInputActions {
public:
    void KeyEvent(std::uint8_t, std::uint8_t, std::uint32_t) override {}
    // Only starts are counted; every argument is ignored. The release increment pairs with the
    // main thread's acquire loads.
    void StartProgram(std::u16string_view, std::u16string_view, std::u16string_view, int) override {
        started.fetch_add(1, std::memory_order_release);
    }
    void SetCursorPos(int, int) override {}
    void RightButtonDown() override {}
    std::atomic<int> started{0};
};

// Keeps profile files in a map keyed by path, behind a mutex, so the profile written here is read
// back by `LoadHotkeyProfile`.
class MemoryProfiles final : public qx::hotkeys::IProfileFiles {
public:
    std::u16string DocumentsFolder() override { return u"Documents"; }
    bool CreateFolder(std::u16string_view) override { return true; }
    // The size limit argument is ignored, and an unknown path gives no bytes.
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t) override {
        std::lock_guard lock(m);
        const auto it = files.find(std::u16string(path));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool WriteFileSafely(std::u16string_view path, std::string_view bytes) override {
        std::lock_guard lock(m);
        files[std::u16string(path)] = std::string(bytes);
        return true;
    }
    std::mutex m;
    std::map<std::u16string, std::string> files;
};

// Raw board units of a screen pixel on a 1024 x 768 screen.
std::uint16_t RawX(int px) { return static_cast<std::uint16_t>(4096 + px * 4); }
// Integer order keeps precision: py 720 gives 4096 + 2949120 / 768 = 7936, and RawX(500) gives
// 6096.
std::uint16_t RawY(int py) { return static_cast<std::uint16_t>(4096 + py * 4096 / 768); }

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number, zero or a negative count all run one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // `mkdtemp` rewrites the X's in place, which is why the template is a writable array.
    char folder[] = "/tmp/qx-tap-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = std::string(folder) + "/";
    // The catalogue goes into the same folder that the fake module path at
    // `fakes.files.modulePath` points to.
    std::FILE* catalogue = std::fopen((dir + "HidDevice.xml").c_str(), "wb");
    if (!catalogue) return 1;
    // The catalogue lists this model's vendor and product ids, each printed as four upper-case hex
    // digits, with type 1.
    const qx::device::sim::BoardModel& model = *qx::device::sim::FindBoardModel("zn-fw20");
    std::fprintf(catalogue, "<Device><Item vid=\"%04X\" pid=\"%04X\" type=\"1\"/></Device>", model.vendorId,
                 model.productId);
    std::fclose(catalogue);

    qx::device::sim::SimulatedBus bus;
    qx::test::FakeDriverServices fakes;
    qx::test::SteadyClock clock;
    fakes.os.version = {6, 1, 7601, true, false};
    fakes.files.modulePath = std::u16string(dir.begin(), dir.end()) + u"QXHotkey.exe";
    NoCapture capture;
    StartCounter input;
    MemoryProfiles profiles;
    std::vector<double> micros;
    {
        qx::app::DriverServices s{fakes.ui,       fakes.notices,  fakes.tray,    fakes.files,
                                  fakes.registry, clock,          fakes.screen,  fakes.os,
                                  fakes.hotkeyLibrary, fakes.netShare, fakes.rawInput, fakes.window,
                                  fakes.settingDialog};
        qx::app::CDriverCore core(s, qx::app::HotkeyServices{capture, input, profiles, nullptr});
        // Only the simulated bus is real; the wireless, launcher and calibration-view links are
        // the `NoDeviceLink` defaults.
        core.AttachDeviceLink({bus, qx::device::NoDeviceLink().wireless, qx::device::NoDeviceLink().launcher,
                               qx::device::NoDeviceLink().calibrationView});
        core.Hotkeys().m_strAutomationExe = u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe";
        // 1024 x 768 is the screen that `RawX` and `RawY` convert for.
        core.Link().m_calibScreenCx = 1024;
        core.Link().m_calibScreenCy = 768;

        qx::hotkeys::HotkeyProfile profile;
        profile.layout = {5, 5, 10, 5, 5, 50, 10, 0};
        profile.points[1] = {530, 700};  // hotkey 1: x 480..530, y 700..750
        // The profile must be written before `LoadHotkeyProfile` reads it through `profiles`, and
        // the layout is loaded before the profile.
        profiles.WriteFileSafely(qx::platform::InFolder(qx::hotkeys::GetProfileFolder(profiles), u"QXHotkey_ZN.hpf"),
                                 qx::hotkeys::EncodeHotkeyProfile(profile));
        core.LoadHotkeyLayout();
        if (!core.LoadHotkeyProfile()) {
            std::fprintf(stderr, "tap_latency: the hotkey profile did not load\n");
            return 1;
        }

        const qx::device::sim::DeviceId board = bus.PlugBoard(model);
        // One detection tick after plugging the board starts the device link. The sleep that
        // follows lets its replies finish before the first round.
        core.OnTimer(qx::app::kDetectionTimerId);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // replies done, readers waiting

        // Pixel (500, 720) lies inside hotkey 1's box, 480..530 by 700..750.
        const qx::device::sim::SimContact down{1, true, RawX(500), RawY(720)};
        const qx::device::sim::SimContact up{1, false, RawX(500), RawY(720)};
        micros.reserve(static_cast<std::size_t>(rounds));
        for (int i = 0; i < rounds; ++i) {
            // The count is taken before the press, so a start caused by the press itself would
            // also end the wait.
            const int before = input.started.load(std::memory_order_acquire);
            bus.Pen(board, {&down, 1});
            // The clock starts only at the release, so the press's handling stays outside the
            // measured time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // the press is taken
            const auto start = Clock::now();
            bus.Pen(board, {&up, 1});
            // Yielding instead of sleeping keeps sleep granularity out of the time. A round with
            // no start after 2 s stops the readers and exits with 1.
            while (input.started.load(std::memory_order_acquire) == before) {
                if (Clock::now() - start > std::chrono::seconds(2)) {
                    std::fprintf(stderr, "tap_latency: round %d fired nothing\n", i);
                    core.Link().StopReaders();
                    return 1;
                }
                std::this_thread::yield();
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        // The readers are stopped before `core` leaves the block.
        core.Link().StopReaders();
    }
    std::remove((dir + "HidDevice.xml").c_str());
    rmdir(folder);

    std::sort(micros.begin(), micros.end());
    // Index = trunc(q * (n - 1)): with 2000 rounds the median is element 999 and p99 is element
    // 1979. `micros` holds one entry per round, so it is not empty.
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    std::printf("{\"rounds\": %d, \"min_us\": %.1f, \"median_us\": %.1f, \"p99_us\": %.1f}\n", rounds, micros.front(),
                at(0.5), at(0.99));
    return 0;
}
